#include "stars.h"

#include <cmath>

#include "colour.h"
#include "image.h"
#include "noise.h"

namespace art {

double star_field(double x, double y, double density, uint32_t seed) {
    const double px = x, py = y / kPixelAspect;
    const auto cx = static_cast<int32_t>(std::floor(px)), cy = static_cast<int32_t>(std::floor(py));
    if (hash01(cx, cy, seed) >= density) return 0;
    // Off the pixel's centre by a little, so the stars do not line up.
    const double sx = cx + 0.5 + (hash01(cx, cy, seed + 1) - 0.5) * 0.6;
    const double sy = cy + 0.5 + (hash01(cx, cy, seed + 2) - 0.5) * 0.6;
    const double brightness = 0.35 + 0.65 * hash01(cx, cy, seed + 3);
    return brightness * (1 - smoothstep(0.3, 0.75, std::hypot(px - sx, py - sy)));
}

}  // namespace art
