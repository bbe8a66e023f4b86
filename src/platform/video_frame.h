#pragma once
// One finished picture as the VGA sends it to the monitor at a retrace start.
#include <array>
#include <cstdint>

namespace melovra::platform {

struct VideoFrame {
    static constexpr int width = 320, height = 200;
    static constexpr int text_columns = 80, text_rows = 25;

    uint8_t mode = 0x03;  // BIOS video mode: 0x13 graphics, 0x03 text
    uint64_t number = 0;  // retrace starts counted from power-on
    std::array<uint8_t, width * height> pixels{};                // mode 13h
    std::array<uint8_t, text_columns * text_rows * 2> text{};    // mode 3: char, attribute
    std::array<uint8_t, 768> palette{};                          // DAC, 6-bit values
    uint8_t border = 0;                                          // overscan index
};

}  // namespace melovra::platform
