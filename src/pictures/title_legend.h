#pragma once
// The key legend on the title picture: which key plays which tune or shows
// which picture, as keycaps and texts on a panel over the picture's lower
// part — the six tunes on the left, the pictures and Esc on the right. The
// content build draws it on the shipped title before quantising; `melovra
// disk --legend` draws it on a musician's own title the same way.
#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/colour.h"

namespace melovra {

// The program's ten keys in legend order: F1..F6 the tunes, F7, F8 and F10
// the pictures, Esc last.
inline constexpr std::array<std::string_view, 10> legend_keys = {"F1", "F2", "F3", "F4",  "F5",
                                                                 "F6", "F7", "F8", "F10", "Esc"};

struct LegendEntry {
    std::string key;   // as printed on the keycap: one of legend_keys
    std::string text;  // what the key does
};

// A colour while the legend is laid over a picture: 0..1 per channel,
// gamma-encoded as a monitor shows it.
struct LegendColour {
    double r = 0, g = 0, b = 0;
};

// Lays `colour` over pixel (x, y) with coverage `alpha` (0..1); the legend's
// shapes stay inside the screen but their soft edges may ask for pixels just
// outside the panel.
using LegendBlend = std::function<void(int x, int y, LegendColour colour, double alpha)>;

// The pixels the text of entry `index` (0..9) may take beside its keycap.
int legend_text_room(size_t index);
// How wide the title's font writes `text`; throws std::invalid_argument for a
// character it has no glyph for (it has printable ASCII).
int legend_text_width(std::string_view text);

// Draws the panel, and a keycap and text for each entry in legend order.
void draw_legend(const LegendBlend& blend, std::span<const LegendEntry> entries);

// The legend over a 320×200 picture of 8-bit colours (rows top first): drawn
// in full precision and rounded back to 8 bits.
std::vector<Rgb> with_legend(std::span<const Rgb> pixels, std::span<const LegendEntry> entries);

}  // namespace melovra
