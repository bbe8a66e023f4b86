#pragma once
// A field of small stars for night skies: at most one star in each screen
// pixel, placed by hashing, so it is the same at every sample of a pixel.
#include <cstdint>

namespace art {

// How bright the star field is at display point (x, y): 0 between stars,
// up to 1 on the brightest. `density` is the share of pixels holding a star.
double star_field(double x, double y, double density, uint32_t seed);

}  // namespace art
