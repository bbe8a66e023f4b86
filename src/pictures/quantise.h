#pragma once
// Colour quantisation on the DAC's 6-bit grid: median cut over the picture's
// colour histogram, refined by k-means (Lloyd's iterations), every pixel then
// mapped to its nearest palette colour. A picture that already has few enough
// distinct colours keeps them exactly.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/colour.h"

namespace melovra {

struct Quantised {
    std::vector<Rgb> palette;      // 6-bit colours, darkest first
    std::vector<uint8_t> indices;  // one per pixel, into `palette`
};

// `pixels`: 6-bit colours. `max_colours`: 1..256.
Quantised quantise(std::span<const Rgb> pixels, size_t max_colours);

}  // namespace melovra
