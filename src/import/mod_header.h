#pragma once
// A module's header as the importer takes it: the tag, the channel count, the
// song's order entries and the patterns stored, checked against the file's size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace melovra {

struct ModHeader {
    uint16_t channels = 0;
    std::vector<uint8_t> orders;  // the song-length entries the song plays
    size_t stored_patterns = 0;   // up to the highest of all 128 entries, as module players count them
};

// Channels from the tag at 1080; nothing when the tag is not one we read.
std::optional<uint16_t> mod_channels(std::span<const uint8_t> bytes);

// Throws ImportError when the bytes are not such a module or are cut off in
// its patterns.
ModHeader read_header(std::span<const uint8_t> bytes);

inline uint16_t be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

// `n` bytes of text at `at`, up to a zero byte: other than printable ASCII
// shows as a space, trailing spaces go.
std::string mod_text(std::span<const uint8_t> bytes, size_t at, size_t n);

}  // namespace melovra
