#pragma once
// Module periods as notes of our three-octave table. Module players play a
// cell's period as it is, so a module may hold notes an octave or two above
// the table's highest (113) or below its lowest (856); such a note is played
// here by a copy of its sample resampled by whole octaves, at the table note
// as many octaves away.
#include <cstdint>

namespace melovra {

struct ModNote {
    uint16_t index = 0;    // 0..35 in finetune row 0
    int8_t octaves = 0;    // the table note lies this many octaves below the period's pitch (negative: above)
    bool exact = false;    // the period is the table's entry (shifted by the octaves, to within rounding)
    bool in_reach = true;  // within half a half step of the note: otherwise the note is moved to it
};

inline constexpr int8_t most_octaves = 2;  // sample copies resampled by up to two octaves either way

ModNote mod_note(uint16_t period);

}  // namespace melovra
