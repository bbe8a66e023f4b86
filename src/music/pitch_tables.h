#pragma once
// The two pitch tables of the sequencer: the period table (16 finetune rows
// of 36 notes, three octaves per row, each row falling from its lowest note to
// its highest) and the vibrato table (the first half of a sine wave).
#include <cstdint>

namespace melovra {

inline constexpr uint8_t finetune_rows = 16;  // finetune is a four-bit field
inline constexpr uint16_t notes_per_row = 36;  // index 36 is the no-note value
inline constexpr uint16_t lowest_period = 856;   // row 0, index 0
inline constexpr uint16_t highest_period = 113;  // row 0, index 35
inline constexpr uint8_t vibrato_steps = 32;

// The entry at `index` of finetune row `finetune` (low four bits). An index
// past the row's highest note gives that note: nothing outside the table is
// ever read.
uint16_t period_at(uint8_t finetune, uint16_t index);

// The first index 0..35 of finetune row `finetune` whose entry is not greater
// than `period` (a period between two entries maps to the higher note, one
// above the row's lowest note to index 0); 36 when the period lies below the
// row's highest note.
uint16_t note_at_or_above(uint8_t finetune, uint16_t period);

// floor(255 × sin(π × i / 32)) for i = index AND 31.
uint8_t vibrato_wave(uint8_t index);

}  // namespace melovra
