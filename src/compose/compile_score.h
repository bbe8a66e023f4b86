#pragma once
// A parsed score as a tune: instruments synthesized into samples, patterns and
// orders as they stand. The result goes to write_tune(), which keeps the
// writing convention of the player's tunes.
#include "compose/score.h"
#include "music/tune_writer.h"

namespace melovra::compose {

TuneSpec compile_score(const Score& score);

}  // namespace melovra::compose
