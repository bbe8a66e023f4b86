#pragma once
// ASCII letters in one case, every other byte as it is: DOS names, settings,
// key names and file extensions are matched in any case, whatever the host's
// locale says about other bytes.
#include <string>
#include <string_view>

namespace melovra::platform {

inline std::string upper_case(std::string_view s) {
    std::string out(s);
    for (char& c : out) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

inline std::string lower_case(std::string_view s) {
    std::string out(s);
    for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace melovra::platform
