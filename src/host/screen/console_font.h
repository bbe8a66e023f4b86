#pragma once
// The VGA's 8×16 text-mode character set, taken from a console font the
// system has (PSF1 or PSF2, gzip-compressed or not) and ordered by code page
// 437: glyph c is what the VGA draws for character byte c.
#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace melovra::host {

struct Cp437Font {
    static constexpr int width = 8, height = 16;
    // One byte per row, bit 7 the leftmost pixel.
    using Glyph = std::array<uint8_t, height>;

    std::array<Glyph, 256> glyphs{};
    // Characters the font has a glyph for; the others are drawn blank.
    std::bitset<256> present;
    std::filesystem::path source;

    int missing() const { return 256 - static_cast<int>(present.count()); }
    // Takes the glyphs this font lacks from `other`.
    void fill_from(const Cp437Font& other);
};

// An 8×16 font from the bytes of a PSF file; nothing for anything else (other
// sizes, truncated data, a bad header). Characters are found through the
// font's Unicode table; a font without one is taken to be in CP437 order.
std::optional<Cp437Font> parse_psf(std::span<const uint8_t> bytes);

// A PSF file, gunzipped when it is compressed.
std::optional<Cp437Font> load_psf(const std::filesystem::path& path);

// An 8×16 console font from the usual places (kbd's and console-setup's font
// folders): the first one found, with the glyphs it lacks taken from the
// others. Nothing when the system has none.
std::optional<Cp437Font> find_console_font();

}  // namespace melovra::host
