#pragma once
// The key legend of the shipped title comes from legend.txt, so that a
// tune's title is changed in one line; the drawing is the program's own
// (pictures/title_legend.h), which `melovra disk --legend` uses too.
#include <string>
#include <vector>

#include "pictures/title_legend.h"

namespace title {

// Reads the legend file: one entry a line, the key, blanks, the text; blank
// lines and lines starting with '#' are skipped. The keys must be the
// program's ten, in order F1..F8, F10, Esc, and each text must fit its
// column. Throws std::runtime_error naming the file and line otherwise.
std::vector<melovra::LegendEntry> read_legend(const std::string& path);

}  // namespace title
