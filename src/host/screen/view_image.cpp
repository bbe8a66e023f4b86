#include "host/screen/view_image.h"

#include <algorithm>
#include <cmath>

namespace melovra::host {

RgbImage view_4x3(const RgbImage& picture, uint32_t scale) {
    RgbImage out;
    if (picture.width <= 0 || picture.height <= 0) return out;
    scale = std::clamp<uint32_t>(scale, 1, max_view_scale);
    out.width = static_cast<int>(320 * scale);
    out.height = static_cast<int>(240 * scale);
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    // As the window scales: each row repeated to the first whole multiple
    // at least as tall as the screen, then that linearly down to it, so a
    // screen line blends two rows only where a row boundary falls inside it.
    const int repeat = (out.height + picture.height - 1) / picture.height;
    const double tall_per_line = double(picture.height * repeat) / out.height;
    for (int y = 0; y < out.height; ++y) {
        const double at = std::max(0.0, (y + 0.5) * tall_per_line - 0.5);  // in repeated lines
        const int first = static_cast<int>(at);
        const int upper = std::min(first / repeat, picture.height - 1);
        const int lower = std::min((first + 1) / repeat, picture.height - 1);
        const double t = at - first;
        for (int x = 0; x < out.width; ++x) {
            const int column = x * picture.width / out.width;
            const Rgb& a = picture.pixels[static_cast<size_t>(upper * picture.width + column)];
            const Rgb& b = picture.pixels[static_cast<size_t>(lower * picture.width + column)];
            const auto mix = [t](uint8_t p, uint8_t q) { return static_cast<uint8_t>(std::lround(p + (q - p) * t)); };
            out.pixels[static_cast<size_t>(y * out.width + x)] = Rgb{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
        }
    }
    return out;
}

}  // namespace melovra::host
