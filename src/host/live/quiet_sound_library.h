#pragma once

namespace melovra::host::live {

// ALSA's library prints its own errors on stderr: eight lines of them when
// there is no sound card, before SDL hands back the failure that the caller
// reports in one line of its own. SDL opens libasound at run time; the
// error handler is that library's global state, so setting it in the copy
// this process holds (the one SDL's own open finds) quiets it for SDL too.
// Call it before SDL's audio starts; without libasound it does nothing.
void quiet_sound_library_errors();

}  // namespace melovra::host::live
