#pragma once
// A frame as a 4:3 monitor shows it, for screenshots people look at: the
// picture (320×200 graphics, 640×400 text) drawn onto 320·scale × 240·scale
// square pixels, so graphics lines are 1.2 times as tall as they are wide.
#include <cstdint>

#include "host/screen/frame_image.h"

namespace melovra::host {

inline constexpr uint32_t max_view_scale = 8;

// Columns by nearest neighbour (whole multiples for both modes at an even
// scale); lines blended linearly where a screen line falls across two, as
// the window's final scaling does. `scale` is 1 … max_view_scale.
RgbImage view_4x3(const RgbImage& picture, uint32_t scale);

}  // namespace melovra::host
