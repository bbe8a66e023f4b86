#pragma once
// What the monitor shows for a VGA frame, as 24-bit pixels: mode 13h through
// the DAC (320×200), text mode through the character set and the sixteen text
// colours (80×25 cells of 8×16 = 640×400). Both have a 4:3 screen; the
// pixels are not square.
#include <cstdint>
#include <vector>

#include "host/console_font.h"
#include "platform/video_frame.h"

namespace melovra::host {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // row by row, 3 bytes a pixel
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// The DAC's 6-bit levels widened to 8 bits (0x3F → 0xFF).
Rgb dac_colour(const platform::VideoFrame& frame, uint8_t index);

// `font` may be null: text cells are then drawn as plain blocks, so the
// layout shows even on a system without a console font.
RgbImage frame_image(const platform::VideoFrame& frame, const Cp437Font* font);

}  // namespace melovra::host
