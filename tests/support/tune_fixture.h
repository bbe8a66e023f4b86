#pragma once
// The start of a tune built in code: a title, the channel count, the order
// list, and one empty pattern for each pattern the order list names (0 up to
// its highest entry). No samples; a test writes the cells and samples it
// needs into the result.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "music/tune_writer.h"

namespace melovra::test_support {

inline TuneSpec blank_tune(std::string title, uint16_t channels, std::vector<uint8_t> orders) {
    TuneSpec tune;
    tune.title = std::move(title);
    tune.channels = channels;
    const int patterns = orders.empty() ? 0 : *std::max_element(orders.begin(), orders.end()) + 1;
    tune.orders = std::move(orders);
    for (int p = 0; p < patterns; ++p) tune.add_pattern();
    return tune;
}

}  // namespace melovra::test_support
