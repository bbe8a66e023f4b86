#include "import/mod_notes.h"

#include <cmath>

#include "music/pitch_tables.h"

namespace melovra {

ModNote mod_note(uint16_t period) {
    // Half a half step: a period further than this from every note is heard as another note.
    const double half_step = std::exp2(1.0 / 24);
    ModNote n;
    if (period == 0) return n;
    double p = period;
    while (p * half_step < highest_period && n.octaves < most_octaves) p *= 2, ++n.octaves;
    while (p > lowest_period * half_step && n.octaves > -most_octaves) p /= 2, --n.octaves;
    for (uint16_t i = 1; i < notes_per_row; ++i) {
        if (std::abs(period_at(0, i) - p) < std::abs(period_at(0, n.index) - p)) n.index = i;
    }
    n.in_reach = std::abs(std::log2(p / period_at(0, n.index))) * 24 <= 1.0;
    const double entry = std::ldexp(period_at(0, n.index), -n.octaves);
    n.exact = n.octaves == 0 ? period_at(0, n.index) == period : std::abs(entry - period) <= 1.0;
    return n;
}

}  // namespace melovra
