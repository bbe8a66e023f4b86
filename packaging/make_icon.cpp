// make_icon TITLE.png ICON.png: the desktop icon, a 256x256 square cut from
// the title picture's top (logo and sun) as the screen shows it at 4:3, where
// a pixel is 1.2 times as tall as it is wide.
#include <fmt/core.h>

#include <array>
#include <cstdio>
#include <exception>
#include <vector>

#include "pictures/png_io.h"

namespace {

using namespace melovra;

constexpr uint32_t icon_size = 256;
constexpr uint32_t crop_rows = 96;        // the logo and the sun, above the menu
constexpr uint32_t crop_columns = 115;    // 96 rows x 1.2: square on a 4:3 screen
constexpr uint32_t samples_per_side = 4;  // 16 samples a pixel, averaged

Rgb icon_pixel(const PngImage& title, uint32_t left, uint32_t x, uint32_t y) {
    std::array<uint32_t, 3> sum{};
    for (uint32_t sy = 0; sy < samples_per_side; ++sy) {
        for (uint32_t sx = 0; sx < samples_per_side; ++sx) {
            const uint32_t u = left + (x * samples_per_side + sx) * crop_columns / (icon_size * samples_per_side);
            const uint32_t v = (y * samples_per_side + sy) * crop_rows / (icon_size * samples_per_side);
            const Rgb& c = title.pixels[v * title.width + u];
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
        }
    }
    constexpr uint32_t n = samples_per_side * samples_per_side;
    return Rgb{static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n), static_cast<uint8_t>(sum[2] / n)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: make_icon TITLE.png ICON.png\n");
        return 2;
    }
    try {
        const PngImage title = read_png(argv[1]);
        if (title.width < crop_columns || title.height < crop_rows) throw PngError("the title picture is too small");
        const uint32_t left = (title.width - crop_columns) / 2;
        std::vector<Rgb> icon(icon_size * icon_size);
        for (uint32_t y = 0; y < icon_size; ++y) {
            for (uint32_t x = 0; x < icon_size; ++x) icon[y * icon_size + x] = icon_pixel(title, left, x, y);
        }
        write_png(argv[2], icon_size, icon_size, icon);
    } catch (const std::exception& e) {
        fmt::print(stderr, "make_icon: {}\n", e.what());
        return 1;
    }
    return 0;
}
