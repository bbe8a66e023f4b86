#pragma once
// A sample resampled by whole octaves, for notes a module plays beyond our
// table's three octaves: `octaves` > 0 keeps every 2^octaves-th point (each
// the mean of its group, so the copy, played an octave lower, sounds the
// original an octave up without a harsh fold of its highest partials);
// `octaves` < 0 doubles the points as often (linearly between neighbours).
// The loop start moves with the points.
#include <cstdint>

#include "music/tune_writer.h"

namespace melovra {

TuneSample resampled_by_octaves(const TuneSample& sample, int8_t octaves);

}  // namespace melovra
