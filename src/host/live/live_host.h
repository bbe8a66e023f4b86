#pragma once
// The live host: the machine in an SDL window with sound, paced to the audio
// device, typed on from the real keyboard, its text mirrored to the terminal.
#include "host/run.h"
#include "host/settings.h"

namespace melovra::host::live {

// Opens the window and the audio device and runs `program` until it ends or
// the window is closed. Without a display: exit_status::bad_setting with a
// message naming the headless host. Without an audio device the machine has
// no card (said once on stderr).
Outcome run_live(const Settings& settings, const Program& program);

}  // namespace melovra::host::live
