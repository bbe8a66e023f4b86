#include "platform/devices/vga_palette.h"

#include <cstddef>

namespace melovra::platform {

namespace {

constexpr uint8_t text_colours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint8_t grey_ramp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The five levels a wheel steps through, lowest first: one row per wheel, in
// palette order (bright high/medium/low saturation, then dim, then dark).
constexpr uint8_t wheel_levels[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// One wheel: blue, to magenta, red, yellow, green, cyan and back towards blue,
// each step moving one component by one level. Entries are level numbers.
constexpr uint8_t wheel_steps[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

}  // namespace

std::array<uint8_t, 768> default_vga_palette() {
    std::array<uint8_t, 768> p{};
    size_t at = 0;
    for (const auto& c : text_colours)
        for (uint8_t v : c) p[at++] = v;
    for (uint8_t g : grey_ramp)
        for (int i = 0; i < 3; ++i) p[at++] = g;
    for (const auto& levels : wheel_levels)
        for (const auto& step : wheel_steps)
            for (uint8_t level : step) p[at++] = levels[level];
    return p;  // the last 8 entries stay black
}

}  // namespace melovra::platform
