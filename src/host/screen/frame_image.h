#pragma once
// What the monitor shows for a VGA frame, as 24-bit pixels: mode 13h through
// the DAC (320×200), text mode through the character set and the sixteen text
// colours (80×25 cells of 8×16 = 640×400). Both fill a 4:3 screen; the
// pixels are not square.
#include <vector>

#include "host/screen/console_font.h"
#include "pictures/colour.h"
#include "platform/video_frame.h"

namespace melovra::host {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row by row
};
static_assert(sizeof(Rgb) == 3, "RgbImage rows are handed on as packed 24-bit pixels");

// `font` may be null: text cells are then drawn as plain blocks, so the
// layout shows even on a system without a console font.
RgbImage frame_image(const platform::VideoFrame& frame, const Cp437Font* font);

// Whether the monitor shows the two frames alike (their numbers aside).
bool same_picture(const platform::VideoFrame& a, const platform::VideoFrame& b);

// The border (overscan) colour as the monitor shows it; black in text mode,
// whose overscan is attribute colour 0.
Rgb border_colour(const platform::VideoFrame& frame);

}  // namespace melovra::host
