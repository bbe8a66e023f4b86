/*
 * Turns one VGA frame into an RGB image, picking the path by the frame's mode: 13h sends each
 * pixel through the frame's own palette, and any other mode value is drawn as text. Both paths
 * size the buffer first and then fill it through one helper that checks no bounds, so the sizes
 * and the loops must agree. Nothing is kept between calls.
 */
#include "host/frame_image.h"

#include <array>

namespace melovra::host {

namespace {

using platform::VideoFrame;

// The colours the BIOS loads for text mode: attribute nibble → RGB.
constexpr std::array<Rgb, 16> text_colours{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// Without a font a character is a block in the middle of its cell.
constexpr Cp437Font::Glyph plain_glyph{0, 0, 0, 0, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0, 0, 0, 0};
constexpr Cp437Font::Glyph blank_glyph{};

// The top two bits are repeated at the bottom so that both ends of the range are reached: 0x3F
// gives 0xFC | 0x03 = 0xFF, and 0x20 gives 0x82. Bits 6 and 7 of the input are dropped.
uint8_t widen(uint8_t six_bits) {
    const auto v = static_cast<uint8_t>(six_bits & 0x3F);
    return static_cast<uint8_t>(v << 2 | v >> 4);
}

void put(RgbImage& image, size_t pixel, Rgb c) {
    image.rgb[3 * pixel] = c.r;
    image.rgb[3 * pixel + 1] = c.g;
    image.rgb[3 * pixel + 2] = c.b;
}

RgbImage graphics_image(const VideoFrame& frame) {
    RgbImage image{VideoFrame::width, VideoFrame::height, {}};
    image.rgb.resize(frame.pixels.size() * 3);
    for (size_t i = 0; i < frame.pixels.size(); ++i) put(image, i, dac_colour(frame, frame.pixels[i]));
    return image;
}

const Cp437Font::Glyph& glyph_of(uint8_t c, const Cp437Font* font) {
    if (font) return font->glyphs[c];
    return (c == 0x00 || c == 0x20 || c == 0xFF) ? blank_glyph : plain_glyph;
}

RgbImage text_image(const VideoFrame& frame, const Cp437Font* font) {
    constexpr int cell_w = Cp437Font::width, cell_h = Cp437Font::height;
    RgbImage image{VideoFrame::text_columns * cell_w, VideoFrame::text_rows * cell_h, {}};
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    for (int row = 0; row < VideoFrame::text_rows; ++row) {
        for (int column = 0; column < VideoFrame::text_columns; ++column) {
            // Two bytes a cell, character then attribute: row 1, column 2 starts at 2 * (80 + 2) =
            // 164.
            const size_t cell = 2 * static_cast<size_t>(row * VideoFrame::text_columns + column);
            const uint8_t attribute = frame.text[cell + 1];
            const Rgb fg = text_colours[attribute & 0x0F];
            const Rgb bg = text_colours[(attribute >> 4) & 0x07];  // bit 7 blinks, it does not brighten
            const auto& glyph = glyph_of(frame.text[cell], font);
            for (int y = 0; y < cell_h; ++y) {
                // Counted in pixels, not bytes; put() multiplies by 3. Row 1, column 2, y 3 starts
                // at 19 * 640 + 16 = 12176.
                const size_t line = static_cast<size_t>((row * cell_h + y) * image.width + column * cell_w);
                // Bit 7 of a glyph row is its leftmost pixel.
                for (int x = 0; x < cell_w; ++x) put(image, line + static_cast<size_t>(x), (glyph[static_cast<size_t>(y)] << x) & 0x80 ? fg : bg);
            }
        }
    }
    return image;
}

}  // namespace

// Three bytes an entry, so index 255 reads bytes 765 to 767.
Rgb dac_colour(const VideoFrame& frame, uint8_t index) {
    const size_t at = 3u * index;
    return {widen(frame.palette[at]), widen(frame.palette[at + 1]), widen(frame.palette[at + 2])};
}

RgbImage frame_image(const VideoFrame& frame, const Cp437Font* font) {
    return frame.mode == 0x13 ? graphics_image(frame) : text_image(frame, font);
}

}  // namespace melovra::host
