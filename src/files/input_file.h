#pragma once
// Opening a file that is read whole. Every reader goes through here, so the
// same mistake reads the same everywhere: "PATH: no such file", "PATH: is a
// directory, not a file", "PATH: cannot be read (Permission denied)",
// "PATH: 2147483648 bytes, more than the 16 MiB a score can be". Only a
// regular file is read, and its size is checked before a byte of it is, so an
// endless device or a huge sparse file costs nothing.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace melovra::files {

// What a reader takes: its words for it ("a score") and the largest it reads.
struct InputKind {
    std::string_view what;
    uint64_t max_bytes;
};

// The whole file. Throws FileError.
std::vector<uint8_t> read_input(const std::filesystem::path& path, const InputKind& kind);

// Checks that `path` could be read as read_input would (it opens it), without
// reading it, for a reader that opens the file itself. Throws FileError.
void check_input(const std::filesystem::path& path, const InputKind& kind);

}  // namespace melovra::files
