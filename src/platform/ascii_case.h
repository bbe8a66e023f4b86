#pragma once
// ASCII letters in one case, every other byte as it is: DOS names, settings,
// key names and file extensions are matched in any case, whatever the host's
// locale says about other bytes.
#include <filesystem>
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

// Whether the file name ends in `extension` (".png"), in any case.
inline bool has_extension(const std::filesystem::path& path, std::string_view extension) {
    return lower_case(path.extension().string()) == extension;
}

}  // namespace melovra::platform
