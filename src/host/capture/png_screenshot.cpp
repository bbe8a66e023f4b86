/*
 * Turns a frame into palette indices on a bordered canvas and writes them as a PNG with the
 * matching palette. Mode 0x13 copies the frame's pixels and uses its own palette; any other mode
 * is drawn cell by cell from the text buffer with 16 fixed colours.
 */
#include "host/capture/png_screenshot.h"

#include <array>
#include <vector>

#include "pictures/png_io.h"
#include "platform/devices/vga_palette.h"

namespace melovra::host {

using platform::VideoFrame;

namespace {

constexpr uint32_t cell_width = 8, cell_height = 16;
// The placeholder's character bar inside its cell.
constexpr uint32_t bar_left = 1, bar_right = 7, bar_top = 4, bar_bottom = 12;

// Indices of `width`×`height` with a frame of `border` pixels of `fill`.
struct Canvas {
    // These include the border on both sides, so 320×200 with a border of 8 becomes 336×216. They
    // must stay declared before `pixels`, whose size is computed from them.
    uint32_t width, height, border;
    std::vector<uint8_t> pixels;

    Canvas(uint32_t w, uint32_t h, uint32_t b, uint8_t fill)
        : width(w + 2 * b), height(h + 2 * b), border(b), pixels(size_t{width} * height, fill) {}
    // Takes picture coordinates, without a bounds check: (0, 0) on that canvas is index 8 * 336 +
    // 8 = 2696.
    uint8_t& at(uint32_t x, uint32_t y) { return pixels[size_t{y + border} * width + x + border]; }
};

// The first N entries of a DAC palette in 8-bit colour.
template <size_t N>
std::array<Rgb, N> palette_of(const std::array<uint8_t, 768>& dac) {
    std::array<Rgb, N> p;
    for (size_t i = 0; i < N; ++i) p[i] = from_dac(palette_entry(dac, i));
    return p;
}

void write_graphics(const std::filesystem::path& path, const VideoFrame& frame, uint32_t border) {
    Canvas c(VideoFrame::width, VideoFrame::height, border, frame.border);
    for (uint32_t y = 0; y < VideoFrame::height; ++y)
        for (uint32_t x = 0; x < VideoFrame::width; ++x) c.at(x, y) = frame.pixels[y * VideoFrame::width + x];
    // A pixel can be any byte, so all 256 entries are needed.
    write_png(path, c.width, c.height, c.pixels, palette_of<256>(frame.palette), files::Links::replace);
}

// NUL, space and 0xFF are blank in code page 437, so they get no bar.
bool visible(uint8_t character) { return character != 0x00 && character != 0x20 && character != 0xFF; }

void write_text(const std::filesystem::path& path, const VideoFrame& frame, uint32_t border) {
    // The first 16 entries of the BIOS palette are the text colours.
    const std::array<Rgb, 16> text_colours = palette_of<16>(platform::default_vga_palette());
    // The mask keeps the border index within the 16-entry palette.
    Canvas c(VideoFrame::text_columns * cell_width, VideoFrame::text_rows * cell_height, border, frame.border & 0x0F);
    for (uint32_t row = 0; row < VideoFrame::text_rows; ++row) {
        for (uint32_t column = 0; column < VideoFrame::text_columns; ++column) {
            // A cell is two bytes, character then attribute; with 80 columns, row 1, column 2
            // starts at 2 * 82 = 164.
            const size_t cell = 2 * (size_t{row} * VideoFrame::text_columns + column);
            const uint8_t character = frame.text[cell], attribute = frame.text[cell + 1];
            // Attribute 0x1F gives background 1 and foreground 15. The top bit is dropped, so
            // backgrounds stay within 0 to 7.
            const uint8_t background = (attribute >> 4) & 0x07, foreground = attribute & 0x0F;
            for (uint32_t y = 0; y < cell_height; ++y) {
                for (uint32_t x = 0; x < cell_width; ++x) {
                    // The bar is 6 pixels wide and 8 high, leaving background around it so that
                    // neighbouring characters stay apart.
                    const bool bar = visible(character) && x >= bar_left && x < bar_right && y >= bar_top && y < bar_bottom;
                    c.at(column * cell_width + x, row * cell_height + y) = bar ? foreground : background;
                }
            }
        }
    }
    write_png(path, c.width, c.height, c.pixels, text_colours, files::Links::replace);
}

}  // namespace

void write_screenshot(const std::filesystem::path& path, const VideoFrame& frame, ScreenshotOptions options) {
    if (frame.mode == 0x13) write_graphics(path, frame, options.border);
    else write_text(path, frame, options.border);
}

}  // namespace melovra::host
