#pragma once
// PNG files in and out, through libpng's simplified interface. Colours are
// 8-bit sRGB; a file with another gamma is converted on reading, an alpha
// channel is composited onto black.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "files/input_file.h"
#include "files/output_file.h"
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

// Far above any picture of ours (a 320x200 one takes 64 KiB at most).
inline constexpr files::InputKind png_input{"a PNG file", uint64_t{64} << 20};

// A PNG file's bytes; `name` is the file's, for messages. Throws PngError.
PngImage decode_png(std::span<const uint8_t> bytes, std::string_view name);
// Its width and height as its header gives them, without decoding the image.
struct PngSize {
    uint32_t width = 0, height = 0;
};
PngSize png_size(std::span<const uint8_t> bytes, std::string_view name);
// An 8-bit paletted file; `palette` holds at most 256 entries.
std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> indices, std::span<const Rgb> palette);
// A true-colour file.
std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, std::span<const Rgb> pixels);

// The same through files: read with the limit above, written aside and
// renamed into place (files/output_file.h, `links` as there), so that libpng
// never opens, and never removes, a file itself. Throw FileError, and PngError.
PngImage read_png(const std::filesystem::path& path);
void write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> indices,
               std::span<const Rgb> palette, files::Links links = files::Links::follow);
void write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const Rgb> pixels,
               files::Links links = files::Links::follow);

}  // namespace melovra
