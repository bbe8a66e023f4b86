/*
 * Converts between an IndexedPicture and the fixed-size RIX3 record. Both directions take their
 * offsets from picture_layout, so a layout change reaches both. The encoder fills every field
 * itself, while the decoder accepts only the one size and storage type the program shows, and
 * reports anything else as a PictureFormatError.
 */
#include "pictures/rix_codec.h"

#include <algorithm>
#include <fmt/core.h>

namespace melovra {

namespace pl = picture_layout;

namespace {

constexpr std::array<uint8_t, 4> signature = {'R', 'I', 'X', '3'};

// Low byte first, the order get16 expects: 320 is stored as 40h, 01h.
void put16(PictureRecord& r, uint32_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t get16(std::span<const uint8_t> b, uint32_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

PictureRecord encode_rix(const IndexedPicture& picture) {
    // Zeroed first, so bytes that no field covers have a fixed value.
    PictureRecord r{};
    std::copy(signature.begin(), signature.end(), r.begin() + pl::signature_offset);
    put16(r, pl::width_offset, pl::width);
    put16(r, pl::height_offset, pl::height);
    r[pl::palette_type_offset] = pl::palette_type;
    r[pl::storage_type_offset] = pl::storage_plain;
    std::copy(picture.palette.begin(), picture.palette.end(), r.begin() + pl::palette_offset);
    std::copy(picture.pixels.begin(), picture.pixels.end(), r.begin() + pl::pixels_offset);
    return r;
}

IndexedPicture decode_rix(std::span<const uint8_t> bytes) {
    // The length is tested before any byte is read.
    if (bytes.size() < pl::pixels_offset || !std::equal(signature.begin(), signature.end(), bytes.begin()))
        throw PictureFormatError("not a RIX3 picture");
    const uint16_t width = get16(bytes, pl::width_offset), height = get16(bytes, pl::height_offset);
    if (width != pl::width || height != pl::height)
        throw PictureFormatError(fmt::format("the picture is {}x{}; it must be {}x{}", width, height, pl::width, pl::height));
    if (bytes[pl::storage_type_offset] != pl::storage_plain)
        throw PictureFormatError(fmt::format("storage type {} is not supported; only plain pixels (0) are",
                                             bytes[pl::storage_type_offset]));
    // Checked after the header fields, so a picture of another size or storage type gets its own
    // message instead of being called truncated.
    if (bytes.size() < pl::record_size)
        throw PictureFormatError(fmt::format("the picture is truncated: {} bytes of {}", bytes.size(), pl::record_size));
    IndexedPicture picture;
    const auto palette = bytes.subspan(pl::palette_offset, pl::palette_size);
    // Drops the top two bits: 45h becomes 05h.
    std::transform(palette.begin(), palette.end(), picture.palette.begin(), [](uint8_t v) { return v & 0x3F; });
    const auto pixels = bytes.subspan(pl::pixels_offset, pl::pixels_size);
    std::copy(pixels.begin(), pixels.end(), picture.pixels.begin());
    return picture;
}

}  // namespace melovra
