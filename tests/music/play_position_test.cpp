#include <gtest/gtest.h>

#include "music/play_position.h"

using namespace melovra;

TEST(PlayPosition, AWrapIsARowReadAtOrBeforeTheOneBefore) {
    struct Case {
        PlayPosition from, to;
        bool wrap;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, true},    // a jump onto the row being played
        {{0, 0}, {0, 1}, false},   // the next row
        {{0, 63}, {0, 63}, true},  // a break onto the row being played, at the pattern's end
        {{0, 63}, {1, 0}, false},  // the next order position
        {{3, 10}, {5, 0}, false},  // a jump forward
        {{1, 0}, {0, 63}, true},   // an earlier order position, however late its row
        {{4, 12}, {0, 0}, true},   // the order list back to its start
        {{4, 12}, {2, 30}, true},  // back to a restart position
        {{2, 30}, {2, 0}, true},   // a jump back into the same order position
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.from.is_wrap(c.to), c.wrap) << "from (" << c.from.order_position << ", " << c.from.row << ") to ("
                                                << c.to.order_position << ", " << c.to.row << ")";
    }
}
