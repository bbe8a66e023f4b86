#pragma once
// The title's pixel font: printable ASCII, proportional, 7 pixels from the
// top of a capital to the baseline and 2 below it for descenders. Drawn for
// this program, one string of rows per glyph.
#include <functional>
#include <string_view>

namespace melovra::legend_font {

inline constexpr int ascent = 7;   // rows above the baseline
inline constexpr int height = 9;   // with descenders
inline constexpr int spacing = 1;  // blank columns after each glyph

// Throws std::invalid_argument for a character the font has no glyph for.
int text_width(std::string_view text);

// Calls plot(x, y) for every set pixel of `text` written with the top-left
// of its first glyph at (x, y).
void draw_text(std::string_view text, int x, int y, const std::function<void(int, int)>& plot);

}  // namespace melovra::legend_font
