/*
 * Paints the canvas pixel by pixel, either blending over what is there or averaging shader
 * samples.
 */
#include "image.h"

namespace art {

void Image::blend(int x, int y, Rgb colour, double alpha) {
    // at() checks no bounds: x = 320 in row 0 would reach row 1's first pixel.
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    Rgb& p = at(x, y);
    p = mix(p, colour, clamp01(alpha));
}

Image render(int samples, const Shader& shade) {
    Image image;
    const double step = 1.0 / samples;
    const double weight = 1.0 / (samples * samples);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb sum;
            // With 2 samples, pixel (0, 0) is sampled at x 0.25 and 0.75, y 0.3 and 0.9.
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i)
                    sum += shade(x + (i + 0.5) * step, (y + (j + 0.5) * step) * kPixelAspect);
            image.at(x, y) = sum * weight;
        }
    }
    return image;
}

}  // namespace art
