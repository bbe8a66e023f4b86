#pragma once
// Where a tune is: order position and row. Positions order as the tune
// plays through them, order position first; the play comes round only when
// the order list ends or a jump (Jxx) or break (Pxx) lands at or before the
// row being played.
#include <compare>
#include <cstdint>

namespace melovra {

struct PlayPosition {
    uint16_t order_position = 0;
    uint16_t row = 0;

    friend constexpr auto operator<=>(const PlayPosition&, const PlayPosition&) = default;

    // Reading row `next` after this one is a wrap: the song comes round. A
    // row read again counts too, as module players take a jump onto the row
    // being played for the song's end.
    constexpr bool is_wrap(const PlayPosition& next) const { return next <= *this; }
};

}  // namespace melovra
