#pragma once
// PNG files in and out, through libpng's simplified interface. Colours are
// 8-bit sRGB; a file with another gamma is converted on reading, an alpha
// channel is composited onto black.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "pictures/colour.h"

namespace melovra {

struct PngImage {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;  // rows top first
    // Only for a file with a palette: its own indices and palette entries.
    std::vector<uint8_t> indices;
    std::vector<Rgb> palette;
};

struct PngError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

PngImage read_png(const std::filesystem::path& path);

// An 8-bit paletted file; `palette` holds at most 256 entries.
void write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> indices,
               std::span<const Rgb> palette);
// A true-colour file.
void write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const Rgb> pixels);

}  // namespace melovra
