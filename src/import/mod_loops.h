#pragma once
// Pattern loops (E6y) carried into a tune, whose player has none: the order
// position of a pattern with loops is played once per pass through its loops.
// For a loop over rows s..r the tune plays, y times, a copy of the pattern
// whose row r breaks to row s of the next position, then the pattern itself,
// which goes on past row r; a loop over the whole pattern needs no copy. Loops
// one after the other in a pattern each get their own copy. What this cannot
// carry (loops inside loops or in one row, entered at a row after 0, that end
// in a row that also jumps, or that would not fit) is left out and counted.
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

struct OrderEntry {
    uint8_t module_pattern = 0;
    std::optional<size_t> copy;  // index into OrderPlan::copies; nothing: the pattern itself
};

struct OrderPlan {
    std::vector<OrderEntry> entries;  // the tune's order list
    std::vector<uint8_t> positions;   // the tune position of each module position
    std::vector<LoopCopy> copies;
    unsigned loops_carried = 0, loops_dropped = 0;
};

// `orders` the song's positions, `room` the patterns the player's window has
// left for copies.
OrderPlan plan_orders(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels, const SongWalk& walk,
                      size_t room);

}  // namespace melovra
