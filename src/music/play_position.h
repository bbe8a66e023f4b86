#pragma once
// Where a tune is: order position and row. Positions order as the tune
// plays through them, order position first; the play goes back only when the
// order list wraps to its restart or a position jump (Jxx) lands before where it was.
#include <compare>
#include <cstdint>

namespace melovra {

struct PlayPosition {
    uint16_t order_position = 0;
    uint16_t row = 0;

    friend constexpr auto operator<=>(const PlayPosition&, const PlayPosition&) = default;

    // Going from this position to `next`, one tick or one snapshot after
    // another, is a wrap: the play went back. A tune starts at (0, 0), so
    // nothing before its first wrap is one.
    constexpr bool is_wrap(const PlayPosition& next) const { return next < *this; }
};

}  // namespace melovra
