#pragma once
// The canvas every generator paints on: mode 13h's 320 x 200 pixels in full
// colour, before the palette is chosen.
#include <functional>
#include <vector>

#include "colour.h"

namespace art {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Mode 13h fills a 4:3 screen, so each pixel shows 1.2 times as tall as it is
// wide: a round sun is 1.2 times wider in pixels than it is high. Shapes are
// therefore laid out in display units: x in pixels, y in pixels times 1.2.
constexpr double kPixelAspect = 1.2;
constexpr double kDisplayHeight = kHeight * kPixelAspect;  // 240 display units

struct Image {
    std::vector<Rgb> pixels = std::vector<Rgb>(kWidth * kHeight);

    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }

    // Lays `colour` over pixel (x, y) with coverage `alpha`; outside the
    // canvas nothing happens, so shapes may run off its edges.
    void blend(int x, int y, Rgb colour, double alpha);
};

// Where a shader is asked for a colour, in display units: x rightwards
// (0..320), y downwards (0..240); pixel (0, 0) covers x 0..1 and y 0..1.2.
using Shader = std::function<Rgb(double x, double y)>;

// Each pixel the mean of samples x samples evenly spread shader calls.
Image render(int samples, const Shader& shade);

}  // namespace art
