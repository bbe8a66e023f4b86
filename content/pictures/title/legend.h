#pragma once
// The key legend on the title picture: which key plays which tune or shows
// which picture. The texts come from legend.txt so that a tune's title is
// changed in one line.
#include <string>
#include <vector>

#include "image.h"

namespace title {

struct LegendEntry {
    std::string key;   // as printed on the keycap: F1 .. F8, F10, Esc
    std::string text;  // what the key does
};

// Reads the legend file: one entry a line, the key, blanks, the text; blank
// lines and lines starting with '#' are skipped. The keys must be the
// program's ten, in order F1..F8, F10, Esc, and each text must fit its
// column. Throws std::runtime_error naming the file and line otherwise.
std::vector<LegendEntry> read_legend(const std::string& path);

// Draws the legend's panel, keycaps and texts onto the lower part of `image`:
// the six tunes on the left, the pictures and Esc on the right.
void draw_legend(art::Image& image, const std::vector<LegendEntry>& entries);

}  // namespace title
