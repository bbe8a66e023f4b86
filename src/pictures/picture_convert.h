#pragma once
// Pictures between PNG images and the program's indexed pictures.
#include <span>
#include <string_view>
#include <vector>

#include "pictures/png_io.h"
#include "pictures/rix_codec.h"

namespace melovra {

// A 320×200 image as a picture: at most 255 colours, 8-bit components
// rounded to the DAC's 6 bits, the cover colour's entry black and no pixel
// on it. A paletted image that leaves index 0xE5 unused keeps its indices and
// palette order; any other image is quantised (exactly, when it has at most
// 255 distinct 6-bit colours). Throws PictureFormatError for another size.
IndexedPicture picture_from_image(const PngImage& image);
// The same from a PNG file's bytes (`name` for messages), whose size is
// checked in its header before the image is decoded. Throws PngError too.
IndexedPicture picture_from_png(std::span<const uint8_t> bytes, std::string_view name);

// The picture as an 8-bit paletted PNG file of all 256 entries.
std::vector<uint8_t> picture_png(const IndexedPicture& picture);

}  // namespace melovra
