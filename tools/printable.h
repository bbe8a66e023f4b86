#pragma once
// Text read from a file, as a terminal may show it: printable ASCII kept,
// every other byte (an escape sequence in a title, say) shown as "?".
#include <string>
#include <string_view>

namespace melovra::tools {

inline std::string printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return shown;
}

}  // namespace melovra::tools
