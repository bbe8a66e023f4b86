#pragma once
// Note names of a score and the periods they compile to: the finetune-0 row
// of the player's period table, three octaves from C-1 (856, the lowest note)
// to B-3 (113, the highest). C-2 is period 428.
#include <cstdint>
#include <optional>
#include <string_view>

#include "music/pitch_tables.h"

namespace melovra::compose {

inline constexpr auto note_count = static_cast<uint8_t>(notes_per_row);
inline constexpr uint8_t notes_per_octave = 12;
inline constexpr uint8_t middle_note = 12;  // C-2, period 428

// Period of note index 0..35 (C-1 = 0, B-3 = 35).
uint16_t note_period(uint8_t index);

// "C-2", "F#1": the note letter, '-' or '#', the octave 1..3. No flats: a
// tracker column shows sharps only.
std::optional<uint8_t> parse_note(std::string_view text);

// Source bytes per second the player reads for a period: 1e9 / (279 x period),
// truncated as the player truncates it. 8374 for C-2.
uint32_t playback_rate(uint16_t period);

}  // namespace melovra::compose
