/*
 * Steps a Player tick by tick and reads the sequencer's status fields to pin down row length,
 * tempo arithmetic and movement through the order list. A tune starts from basic_tune and gets its
 * effect cells before the Player is constructed, because construction already runs the start tick.
 * Position cases put 'A' 1 in row 0, so that from then on one tick is one row and a single tick()
 * after the effect row shows where playback lands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "music/effects.h"
#include "player.h"
#include "support/poll.h"

using namespace melovra;
using namespace melovra::test;
using melovra::test_support::poll_until;

namespace {

// status_row after the start tick and each following tick.
std::vector<uint16_t> rows_per_tick(Player& p, int ticks) {
    // The first entry is read before any tick() call, since the start tick has already run; a
    // result of ticks entries therefore takes ticks - 1 calls.
    std::vector<uint16_t> rows{p.seq().status_row};
    for (int i = 1; i < ticks; ++i) {
        p.tick();
        rows.push_back(p.seq().status_row);
    }
    return rows;
}

// Ticks of the first two rows: the ticks before row 1 shows, then row 1's.
std::pair<int, int> first_row_lengths(const std::vector<uint16_t>& rows) {
    // At speed 6 the list begins with 0 five times and then 1 six times, so second is index 5,
    // third is index 11 and the result is {5, 6}. The list must reach past row 1, otherwise the
    // second length is cut off at its end.
    const auto second = std::find(rows.begin(), rows.end(), 1);
    const auto third = std::find_if(second, rows.end(), [](uint16_t r) { return r != 1; });
    return {static_cast<int>(second - rows.begin()), static_cast<int>(third - second)};
}

}  // namespace

TEST(Sequencer, FirstRowIsOneTickShortSecondRowFull) {
    struct Case {
        const char* name;
        Cell row0;
        int first, second;
    };
    const Case cases[] = {
        {"speed 6", Cell{}, 5, 6},
        {"'A' 3 in row 0", fx('A', 3), 2, 3},
        {"'A' 1: the start tick reads the second row", fx('A', 1), 0, 1},
        {"'A' 125 sets the tempo, not the speed", fx('A', 125), 5, 6},
        {"'A' 0: the counter wraps, 256 ticks a row", fx('A', 0), 255, 256},
    };
    for (const Case& c : cases) {
        TuneSpec tune = basic_tune();
        tune.patterns[0].at(0, 2) = c.row0;
        Player p(tune);
        // The slowest case needs 255 + 256 = 511 entries before row 2 shows, so 600 are enough for
        // all of them.
        const auto rows = rows_per_tick(p, 600);
        EXPECT_EQ(first_row_lengths(rows), std::make_pair(c.first, c.second)) << c.name;
    }
}

TEST(Sequencer, FramesPerTickFollowsTempoAndOutputRate) {
    struct Case {
        uint16_t rate;
        uint8_t tempo;
        uint16_t frames;
    };
    // The counts equal rate * 5 / (2 * tempo) with the fraction dropped: 22222 * 5 / 64 = 1736.09
    // gives 1736, and 22727 * 5 / 510 = 222.8 gives 222.
    const Case cases[] = {
        {sb_rate, 32, 1736}, {sb_rate, 125, 444}, {sb_rate, 255, 217},
        {pro_rate, 32, 1775}, {pro_rate, 125, 454}, {pro_rate, 255, 222},
    };
    for (const Case& c : cases) {
        TuneSpec tune = basic_tune();
        tune.patterns[0].at(1, 0) = fx('A', c.tempo);
        Player p(tune, c.rate);
        p.tick(5);  // row 1 is read
        EXPECT_EQ(p.seq().tempo, c.tempo);
        EXPECT_EQ(p.seq().frames_per_tick, c.frames) << "rate " << c.rate << " tempo " << int{c.tempo};
        EXPECT_EQ(p.seq().frames_to_next_tick, c.frames);
        EXPECT_EQ(p.seq().speed, 6);
    }
}

TEST(Sequencer, StartsAtSpeed6Tempo125WhateverThePreviousTuneSet) {
    TuneSpec tune = basic_tune();
    tune.patterns[0].at(1, 0) = fx('A', 3);
    tune.patterns[0].at(1, 1) = fx('A', 200);
    Player p(tune);
    p.tick(5);
    // Row 1 must really have changed both values, or the checks after prime_sequencer would pass
    // without anything being reset.
    ASSERT_EQ(p.seq().speed, 3);
    ASSERT_EQ(p.seq().tempo, 200);
    prime_sequencer(p.sound);
    EXPECT_EQ(p.seq().speed, 6);
    EXPECT_EQ(p.seq().tempo, 125);
    // A counter of 5 against a speed of 6 goes with the short first row, which lasts 5 ticks
    // instead of 6.
    EXPECT_EQ(p.seq().tick_counter, 5);
    EXPECT_EQ(p.seq().status_row, 0);
    EXPECT_EQ(p.seq().status_order_position, 0);
    EXPECT_EQ(p.seq().frames_per_tick, 444);
}

// Each row lasts one tick ('A' 1 in row 0); an effect cell at row 5 of the
// pattern at order position 0, and where the row after it lands.
TEST(Sequencer, PositionJumpsAndBreaks) {
    struct Placed {
        uint16_t channel;
        Cell cell;
    };
    struct Case {
        const char* name;
        std::vector<Placed> row5;
        uint16_t order, row;
    };
    const Case cases[] = {
        {"no effect: next row", {}, 0, 6},
        {"'P' 0: row 0 of the next position", {{0, fx('P', 0)}}, 1, 0},
        {"'P' 10", {{1, fx('P', 10)}}, 1, 10},
        {"'P' 63", {{0, fx('P', 63)}}, 1, 63},
        {"'P' 64, past the last row: row 0", {{0, fx('P', 64)}}, 1, 0},
        {"'P' 0xFF: row 0", {{0, fx('P', 0xFF)}}, 1, 0},
        {"'J' 2", {{0, fx('J', 2)}}, 2, 0},
        {"'J' 0 backwards", {{3, fx('J', 0)}}, 0, 0},
        {"'J' 2 then 'P' 5: the break counts from the jump", {{0, fx('J', 2)}, {1, fx('P', 5)}}, 3, 5},
        {"'P' 5 then 'J' 2: the jump wins", {{0, fx('P', 5)}, {1, fx('J', 2)}}, 2, 0},
        {"'J' onto the terminator: position 0", {{0, fx('J', 4)}}, 0, 0},
        {"'J' past the terminator: position 0", {{0, fx('J', 9)}}, 0, 0},
        {"'J' 255: position 0", {{0, fx('J', 255)}}, 0, 0},
        {"'J' to the last position", {{0, fx('J', 3)}}, 3, 0},
    };
    for (const Case& c : cases) {
        // Four positions put the terminator at index 4, which 'J' 4 hits and 'J' 9 and 255 pass.
        // Pattern number and position are the same here.
        TuneSpec tune = basic_tune(4, {0, 1, 2, 3});
        tune.patterns[0].at(0, 0) = fx('A', 1);
        // Cells in one row act in channel order, which is why 'J' 2 then 'P' 5 ends at position 3
        // but the reverse ends at 2.
        for (const Placed& placed : c.row5) tune.patterns[0].at(5, placed.channel) = placed.cell;
        Player p(tune);
        poll_until([&] { return p.seq().status_row == 5; }, [&] { p.tick(); });
        p.tick();
        EXPECT_EQ(p.seq().status_order_position, c.order) << c.name;
        EXPECT_EQ(p.seq().status_row, c.row) << c.name;
        EXPECT_EQ(p.seq().status_pattern, tune.orders[c.order]) << c.name;
    }
}

TEST(Sequencer, BreakAtTheLastPositionWrapsToTheFirst) {
    TuneSpec tune = basic_tune(4, {0, 1});
    tune.patterns[0].at(0, 0) = fx('A', 1);
    tune.patterns[1].at(7, 0) = fx('P', 3);
    Player p(tune);
    poll_until([&] { return p.seq().status_order_position == 1 && p.seq().status_row == 7; }, [&] { p.tick(); });
    p.tick();
    EXPECT_EQ(p.seq().status_order_position, 0);
    EXPECT_EQ(p.seq().status_row, 3);
}

TEST(Sequencer, EndOfOrderListWrapsToPositionZeroKeepingSpeedAndTempo) {
    // Position 0 plays pattern 1, which sets nothing, and position 1 plays pattern 0, which sets
    // speed and tempo. After the wrap, 1 and 150 can only be values carried over.
    TuneSpec tune = basic_tune(4, {1, 0});
    tune.patterns[0].at(10, 0) = fx('A', 1);
    tune.patterns[0].at(11, 0) = fx('A', 150);
    Player p(tune);
    poll_until([&] { return p.seq().status_order_position == 1 && p.seq().status_row == 63; }, [&] { p.tick(); });
    p.tick();
    EXPECT_EQ(p.seq().status_order_position, 0);
    EXPECT_EQ(p.seq().status_pattern, 1);
    EXPECT_EQ(p.seq().status_row, 0);
    EXPECT_EQ(p.seq().speed, 1);
    EXPECT_EQ(p.seq().tempo, 150);
}

// A tune that loops with 'J' backwards in row 63 of its last position, as the
// tunes do, visits its order positions in order, loop after loop.
TEST(Sequencer, JumpBackwardsLoopsTheTune) {
    TuneSpec tune = basic_tune(4, {0, 1, 2});
    tune.patterns[0].at(0, 0) = fx('A', 1);
    tune.patterns[2].at(63, 3) = fx('J', 1);
    Player p(tune);
    std::vector<uint16_t> orders{p.seq().status_order_position};
    // The start tick already shows row 1, so positions change at ticks 63, 127, 191, 255, 319 and
    // 383. The 384 ticks just include the sixth change.
    for (int i = 0; i < 64 * 6; ++i) {
        p.tick();
        if (p.seq().status_order_position != orders.back()) orders.push_back(p.seq().status_order_position);
    }
    EXPECT_EQ(orders, (std::vector<uint16_t>{0, 1, 2, 1, 2, 1, 2}));
}
