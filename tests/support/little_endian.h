#pragma once
// Little-endian fields of a file a test reads back (a tune, a WAV header).
// A field past the end throws, so a short file fails the test cleanly.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace melovra::test_support {

inline uint16_t le16(std::span<const uint8_t> bytes, size_t at) {
    if (at + 2 > bytes.size()) throw std::out_of_range("le16 past the end");
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline uint32_t le32(std::span<const uint8_t> bytes, size_t at) {
    if (at + 4 > bytes.size()) throw std::out_of_range("le32 past the end");
    return le16(bytes, at) | uint32_t{le16(bytes, at + 2)} << 16;
}

}  // namespace melovra::test_support
