#pragma once
// Turns an instrument recipe into signed 8-bit sample data.
//
// The sample is made at the rate the player reads it when the recipe's base
// note is played (1e9 / (279 x period) bytes per second: 8374 for C-2), so the
// base note sounds exactly as synthesized and every other note is the player's
// own resampling of it. A tonal layer has 32 bytes per cycle at its base note:
// played at C-2 it sounds middle C (261.7 Hz).
//
// Invariants of every synthesized sample: the first byte is 0 (a channel that
// halts at the end of the sample before it rests on that byte, so it must be
// silence), the data are deterministic for a recipe (noise is seeded), a loop
// is a multiple of 128 bytes (whole cycles of every tonal layer in octaves of
// the base note: periodic sounds loop seamlessly as they are), and a loop's
// tail may be blended into what precedes the loop start so that the wrap of
// sounds that are not periodic (detuned, noisy) is smooth too.
//
// A looping sample ends with one guard byte after its loop, a copy of the
// loop's first byte. The mixer reads the byte at the loop end itself in the
// frame whose step lands on it exactly; without the guard that byte is the
// next sample's first one, or for the last sample whatever follows the tune in
// memory, heard as a lone spike.
#include <cstdint>
#include <optional>
#include <vector>

#include "compose/recipe.h"

namespace melovra::compose {

struct SynthSample {
    std::vector<int8_t> data;
    std::optional<uint32_t> loop_start;  // byte offset
    std::optional<uint32_t> loop_end;    // byte offset: the guard byte, the sample's last
};

uint32_t sample_rate(const Recipe& recipe);
uint32_t sample_length(const Recipe& recipe);  // bytes
std::optional<uint32_t> loop_offset(const Recipe& recipe);

SynthSample synthesize(const Recipe& recipe);

}  // namespace melovra::compose
