#pragma once
// Colours between 8-bit image files and the VGA DAC's 6-bit components.
#include <cstddef>
#include <cstdint>
#include <span>

namespace melovra {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    constexpr bool operator==(const Rgb&) const = default;
};

// 8-bit to 6-bit, rounded to the nearest DAC step.
constexpr uint8_t to_dac(uint8_t v) { return static_cast<uint8_t>((v * 63 + 127) / 255); }
// 6-bit to 8-bit, rounded: 63 becomes 255 and to_dac(from_dac(v)) == v.
constexpr uint8_t from_dac(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

constexpr Rgb to_dac(Rgb c) { return {to_dac(c.r), to_dac(c.g), to_dac(c.b)}; }
constexpr Rgb from_dac(Rgb c) { return {from_dac(c.r), from_dac(c.g), from_dac(c.b)}; }

// Entry `i` of a DAC palette laid out red, green, blue per entry.
constexpr Rgb palette_entry(std::span<const uint8_t> palette, size_t i) {
    return {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
}

}  // namespace melovra
