#pragma once
// The 256-colour palette the video BIOS loads into the DAC with mode 13h.
#include <array>
#include <cstdint>

namespace melovra::platform {

// 768 bytes, red, green, blue per entry, 6-bit values:
//   0-15    the 16 text colours
//   16-31   a grey ramp
//   32-247  nine hue wheels of 24 entries: three intensities (bright, dim,
//           dark), each at high, medium and low saturation
//   248-255 black
std::array<uint8_t, 768> default_vga_palette();

}  // namespace melovra::platform
