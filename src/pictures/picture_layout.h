#pragma once
// The picture record: a RIX3 image of 320×200 in 256 colours.
//
//   offset  length  field
//   0       4       signature "RIX3"
//   4       2       width, u16 little-endian: 320
//   6       2       height, u16 little-endian: 200
//   8       1       palette type 0xAF
//   9       1       storage type 0 (pixels stored plain)
//   10      768     palette: 256 × red, green, blue, 6-bit DAC values
//   778     64000   pixels: 200 rows of 320 palette indices, top row first
#include <cstdint>

namespace melovra {

namespace picture_layout {

inline constexpr uint16_t width = 320;
inline constexpr uint16_t height = 200;
inline constexpr uint32_t signature_offset = 0;
inline constexpr uint32_t width_offset = 4;
inline constexpr uint32_t height_offset = 6;
inline constexpr uint32_t palette_type_offset = 8;
inline constexpr uint32_t storage_type_offset = 9;
inline constexpr uint32_t palette_offset = 10;
inline constexpr uint32_t palette_size = 768;
inline constexpr uint32_t pixels_offset = palette_offset + palette_size;  // 778
inline constexpr uint32_t pixels_size = uint32_t{width} * height;          // 64000
inline constexpr uint32_t record_size = pixels_offset + pixels_size;       // 64778
inline constexpr uint8_t palette_type = 0xAF;
inline constexpr uint8_t storage_plain = 0;

}  // namespace picture_layout

// The screen's cover colour: the border and the covered screen. Every picture
// keeps this palette entry black and draws no pixel with it, so border and
// covered screen stay black whichever palette is loaded.
inline constexpr uint8_t cover_colour = 0xE5;

}  // namespace melovra
