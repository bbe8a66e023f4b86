#pragma once
// A picture record in and out of its bytes.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "pictures/picture_layout.h"

namespace melovra {

// A picture as the program shows it: 256 DAC colours and 320×200 indices.
struct IndexedPicture {
    std::array<uint8_t, picture_layout::palette_size> palette{};  // R, G, B per entry, 0..63
    std::array<uint8_t, picture_layout::pixels_size> pixels{};    // rows top first
};

using PictureRecord = std::array<uint8_t, picture_layout::record_size>;

struct PictureFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

PictureRecord encode_rix(const IndexedPicture& picture);

// Reads a record as a converter must: the signature, the size fields and the
// plain storage are checked (throws PictureFormatError), trailing bytes are
// ignored. Palette values above 63 keep their low 6 bits, as the DAC does.
IndexedPicture decode_rix(std::span<const uint8_t> bytes);

}  // namespace melovra
