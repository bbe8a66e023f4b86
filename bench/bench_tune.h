#pragma once
// The benchmarks' tunes: one pattern, played once, whose cell at every
// `row_step`-th row of every channel is cell_at(row, channel).
#include <cstdint>

#include "music/tune_format.h"
#include "music/tune_writer.h"

namespace melovra::bench {

template <typename CellAt>
TuneSpec one_pattern_tune(uint16_t channels, uint16_t row_step, CellAt cell_at) {
    TuneSpec tune;
    tune.title = "bench";
    tune.channels = channels;
    tune.orders = {0};
    TunePattern& p = tune.add_pattern();
    for (uint16_t row = 0; row < tune_layout::rows_per_pattern; row = static_cast<uint16_t>(row + row_step))
        for (uint16_t c = 0; c < channels; ++c) p.at(row, c) = cell_at(row, c);
    return tune;
}

}  // namespace melovra::bench
