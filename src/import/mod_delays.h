#pragma once
// Pattern delays (EEy) longer than one of our rows, which go on in copies of
// their patterns (mod_loops.h).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "import/mod_loops.h"
#include "import/mod_walk.h"

namespace melovra {

// The module channel of a row's pattern delay (of several, the last, which
// counts) and the delay; nothing for a row without one.
struct RowDelay {
    uint16_t channel = 0;
    uint8_t delay = 0;    // the row plays its ticks delay + 1 times
    unsigned before = 0;  // delays in earlier channels of the row, which the last overrides
};
std::optional<RowDelay> row_delay(std::span<const uint8_t> bytes, size_t pattern, uint16_t row, uint16_t channels);

// The pattern delays too long for one of our rows that can go on in copies:
// the first of each pattern the song names, in order of first use, where the
// song reaches its row whenever it plays the pattern, and the cells the speed
// and tempo changes take are free.
std::vector<DelayCopy> long_delays(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels,
                                   const SongWalk& walk);

}  // namespace melovra
