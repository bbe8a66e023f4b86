#pragma once
// Pattern loops (E6y) carried into a tune, whose player has none: the order
// position of a pattern with loops is played once per pass through its loops.
// For a loop over rows s..r the tune plays, y times, a copy of the pattern
// whose row r breaks to row s of the next position, then the pattern itself,
// which goes on past row r; a loop over the whole pattern needs no copy. Loops
// one after the other in a pattern each get their own copy. What this cannot
// carry (loops inside loops or in one row, entered at a row after 0, that end
// in a row that also jumps, or that would not fit) is left out and counted.
//
// A pattern delay longer than one of our rows goes on in the row after it,
// in a copy of its pattern whose next row repeats the row's sliding effects
// and breaks to that same next row of the next position: the copy's order
// entry once per row more the delay takes, then the pattern itself.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "import/mod_walk.h"

namespace melovra {

struct LoopCopy {
    uint8_t module_pattern = 0;
    PatternLoop loop;
};

// A pattern delay spread over its row and `extra_rows` more (long_delays).
struct DelayCopy {
    uint8_t module_pattern = 0;
    uint8_t row = 0;
    unsigned extra_rows = 0;
};

struct OrderEntry {
    uint8_t module_pattern = 0;
    std::optional<size_t> copy;        // index into OrderPlan::copies; nothing: the pattern itself
    std::optional<size_t> delay_copy;  // or into OrderPlan::delay_copies
};

struct OrderPlan {
    std::vector<OrderEntry> entries;  // the tune's order list
    std::vector<uint8_t> positions;   // the tune position of each module position
    std::vector<LoopCopy> copies;
    std::vector<DelayCopy> delay_copies;
    unsigned loops_carried = 0, loops_dropped = 0;
};

// `orders` the song's positions, `room` the patterns the player's window has
// left for copies; `delays` those of long_delays that are carried, at
// positions without loops, whose copies and entries fit beside the loops'.
OrderPlan plan_orders(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels,
                      const SongWalk& walk, size_t room, std::span<const DelayCopy> delays = {});

// The order plan with as many of `delays` carried as fit (in their order),
// beside every loop that fits without them.
OrderPlan plan_orders_with_delays(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels,
                                  const SongWalk& walk, size_t room, std::span<const DelayCopy> delays);

}  // namespace melovra
