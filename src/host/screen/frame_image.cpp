#include "host/screen/frame_image.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/devices/vga_palette.h"

namespace melovra::host {

namespace {

using platform::VideoFrame;

// Equal bytes, eight at a time. Every frame (70 a second) is compared with
// the last kept; byte by byte that was the web page's largest cost while a
// picture stands still, as WebAssembly's compare goes a byte a step.
template <size_t N>
bool same_bytes(const std::array<uint8_t, N>& a, const std::array<uint8_t, N>& b) {
    static_assert(N % sizeof(uint64_t) == 0);
    for (size_t i = 0; i < N; i += sizeof(uint64_t)) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y) return false;
    }
    return true;
}

// Without a font a character is a block in the middle of its cell.
constexpr Cp437Font::Glyph plain_glyph{0, 0, 0, 0, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0, 0, 0, 0};
constexpr Cp437Font::Glyph blank_glyph{};

// The attribute colours of text mode: the first 16 entries of the palette
// the BIOS loads.
const std::array<Rgb, 16>& text_colours() {
    static const std::array<Rgb, 16> colours = [] {
        const auto dac = platform::default_vga_palette();
        std::array<Rgb, 16> c;
        for (size_t i = 0; i < c.size(); ++i) c[i] = from_dac(palette_entry(dac, i));
        return c;
    }();
    return colours;
}

RgbImage graphics_image(const VideoFrame& frame) {
    std::array<Rgb, 256> colours;
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = from_dac(palette_entry(frame.palette, i));
    RgbImage image{VideoFrame::width, VideoFrame::height, std::vector<Rgb>(frame.pixels.size())};
    for (size_t i = 0; i < frame.pixels.size(); ++i) image.pixels[i] = colours[frame.pixels[i]];
    return image;
}

const Cp437Font::Glyph& glyph_of(uint8_t c, const Cp437Font* font) {
    if (font) return font->glyphs[c];
    return (c == 0x00 || c == 0x20 || c == 0xFF) ? blank_glyph : plain_glyph;
}

RgbImage text_image(const VideoFrame& frame, const Cp437Font* font) {
    constexpr int cell_w = Cp437Font::width, cell_h = Cp437Font::height;
    RgbImage image{VideoFrame::text_columns * cell_w, VideoFrame::text_rows * cell_h, {}};
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int row = 0; row < VideoFrame::text_rows; ++row) {
        for (int column = 0; column < VideoFrame::text_columns; ++column) {
            const size_t cell = 2 * static_cast<size_t>(row * VideoFrame::text_columns + column);
            const uint8_t attribute = frame.text[cell + 1];
            const Rgb fg = text_colours()[attribute & 0x0F];
            const Rgb bg = text_colours()[(attribute >> 4) & 0x07];  // bit 7 blinks, it does not brighten
            const auto& glyph = glyph_of(frame.text[cell], font);
            for (int y = 0; y < cell_h; ++y) {
                Rgb* line = &image.pixels[static_cast<size_t>((row * cell_h + y) * image.width + column * cell_w)];
                for (int x = 0; x < cell_w; ++x) line[x] = (glyph[static_cast<size_t>(y)] << x) & 0x80 ? fg : bg;
            }
        }
    }
    return image;
}

}  // namespace

RgbImage frame_image(const VideoFrame& frame, const Cp437Font* font) {
    return frame.mode == 0x13 ? graphics_image(frame) : text_image(frame, font);
}

bool same_picture(const VideoFrame& a, const VideoFrame& b) {
    if (a.mode != b.mode || a.border != b.border) return false;
    if (a.mode == 0x13) return same_bytes(a.pixels, b.pixels) && same_bytes(a.palette, b.palette);
    return same_bytes(a.text, b.text);
}

Rgb border_colour(const VideoFrame& frame) {
    return frame.mode == 0x13 ? from_dac(palette_entry(frame.palette, frame.border)) : Rgb{};
}

}  // namespace melovra::host
