#pragma once
// Stereo separation, as module players offer it for headphones: the card
// pans every channel hard to one side (100 %, the bytes as they are); less
// mixes each side with the other, down to the same sound on both (0 %).
#include <cstdint>
#include <span>

namespace melovra {

inline constexpr int full_separation = 100;

// Interleaved stereo frames of unsigned 8-bit samples, in place: each side
// becomes (100 + p)/200 of itself and (100 - p)/200 of the other, about the
// middle level, rounded to the nearest byte.
void apply_stereo_separation(std::span<uint8_t> frames, int percent);

}  // namespace melovra
