#pragma once
// Text as a terminal may show it: nothing left in it can move the cursor,
// change colours, retitle the window or end the line (an escape sequence in a
// title or a file name, say); each byte that could is shown as "?".
#include <string>
#include <string_view>

namespace melovra::platform {

// Bytes read from a file (a tune's or a module's title, an archive's names),
// which are no UTF-8: printable ASCII kept, every other byte "?".
std::string printable(std::string_view bytes);

// A line that names what the user gave (settings, file names), which are
// UTF-8: printable ASCII and whole UTF-8 characters kept, the C0 and C1
// controls, DEL and every byte of no whole character "?".
std::string printable_utf8(std::string_view text);

}  // namespace melovra::platform
