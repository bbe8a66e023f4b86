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
// wide: a round sun is 1.2 times wider in pixels than it is high.
constexpr double kPixelAspect = 1.2;

struct Image {
    std::vector<Rgb> pixels = std::vector<Rgb>(kWidth * kHeight);

    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }

    // Lays `colour` over pixel (x, y) with coverage `alpha`; outside the
    // canvas nothing happens, so shapes may run off its edges.
    void blend(int x, int y, Rgb colour, double alpha);
};

// Where a shader is asked for a colour: x rightwards in pixels (0..320),
// y downwards in pixels (0..200); pixel (0, 0) covers 0..1 in both.
using Shader = std::function<Rgb(double x, double y)>;

// Each pixel the mean of samples x samples evenly spread shader calls.
Image render(int samples, const Shader& shade);

}  // namespace art
