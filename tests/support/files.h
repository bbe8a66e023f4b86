#pragma once
// Whole files in and out for tests: a fixture laid down in one call, what a
// tool or a capture wrote read back in one. A file that cannot be read reads
// as empty, which the comparison that follows reports.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melovra::test_support {

// In one read of the file's size: tests read executables of a hundred
// megabytes, which a character iterator takes half a minute for under ASan.
template <typename Bytes>
Bytes read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes bytes(static_cast<size_t>(in.tellg()), 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) { return read_whole<std::vector<uint8_t>>(path); }
inline std::string read_text(const std::filesystem::path& path) { return read_whole<std::string>(path); }

// Creates or truncates the file.
inline void write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void write_bytes(const std::filesystem::path& path, std::initializer_list<uint8_t> bytes) {
    write_bytes(path, std::span(bytes.begin(), bytes.size()));
}
inline void write_text(const std::filesystem::path& path, std::string_view text) {
    write_bytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

inline std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// How many lines a command printed: one line on stderr is the promise for
// every error.
inline size_t line_count(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace melovra::test_support
