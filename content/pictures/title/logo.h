#pragma once
// The program's name in chrome letters: each letter drawn with thick strokes
// along a skeleton of lines and arcs, bevelled, mirroring a sky above its
// middle line and a warm ground below it.
#include <optional>

#include "colour.h"

namespace title {

struct LogoPlace {
    double left, top;  // display units of the letters' upper-left corner
    double height;     // cap height, display units
};

// The width the word takes at `height`, display units.
double logo_width(double height);

// The letters' colour at display point (x, y), or nothing outside them.
std::optional<art::Rgb> logo_at(const LogoPlace& place, double x, double y);

// Signed distance from (x, y) to the letters' edge, display units, negative
// inside: for shadows and glow around them.
double logo_distance(const LogoPlace& place, double x, double y);

}  // namespace title
