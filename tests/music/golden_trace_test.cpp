/*
 * Plays a small two-channel tune and compares period, volume and song position of every channel on
 * every tick with a table written out as text. The text is parsed into the same lines of six
 * numbers that trace records from the running Player, so both lists must run by tick first and
 * channel second. The first field that differs is reported by name, which points to the tick where
 * playback went astray.
 */
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "player.h"

using namespace melovra;
using namespace melovra::test;

namespace {

// One line per tick and channel: tick, order position, row, channel, period,
// volume.
constexpr std::array<const char*, 6> trace_fields{"tick", "order", "row", "channel", "period", "volume"};
using TraceLine = std::array<int, trace_fields.size()>;

// Extraction skips any white space, so two records may share a text line. Reading stops at the
// first thing that is not a number and drops an unfinished record, so a typing error shortens the
// result without a message.
std::vector<TraceLine> parse(const std::string& text) {
    std::vector<TraceLine> lines;
    std::istringstream in(text);
    TraceLine line{};
    while (in >> line[0] >> line[1] >> line[2] >> line[3] >> line[4] >> line[5]) lines.push_back(line);
    return lines;
}

std::vector<TraceLine> trace(Player& p, int ticks) {
    std::vector<TraceLine> lines;
    for (int t = 0; t < ticks; ++t) {
        // The Player's constructor has already run tick 0, so it is recorded before the first call
        // to tick.
        if (t > 0) p.tick();
        for (uint16_t c = 0; c < p.sound.arena.channel_count; ++c) {
            ChannelRecord ch = p.channel(c);
            lines.push_back({t, p.seq().status_order_position, p.seq().status_row, c, ch.period(), ch.volume()});
        }
    }
    return lines;
}

// Empty when equal; else the first line and field that differ.
std::string first_difference(const std::vector<TraceLine>& got, const std::vector<TraceLine>& want) {
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        for (size_t f = 0; f < trace_fields.size(); ++f) {
            if (got[i][f] == want[i][f]) continue;
            std::ostringstream out;
            out << "tick " << want[i][0] << ", channel " << want[i][3] << ": " << trace_fields[f] << " is " << got[i][f]
                << ", expected " << want[i][f];
            return out.str();
        }
    }
    if (got.size() != want.size()) return "trace has " + std::to_string(got.size()) + " lines, expected " + std::to_string(want.size());
    return {};
}

// Speed 3 from row 0; slides, a volume slide, a restart without a period, a
// break into row 2 of the next position and a jump back to the start.
TuneSpec golden_tune() {
    TuneSpec tune = basic_tune(2, {0, 1});
    TunePattern& a = tune.patterns[0];
    a.at(0, 0) = note(428, 1, 'A', 3);
    a.at(0, 1) = note(570, 2, 'C', 48);  // finetune 8: 604
    a.at(1, 0) = fx('U', 4);
    a.at(1, 1) = fx('L', 0xFE);
    a.at(2, 0) = fx('D', 2);
    a.at(2, 1) = note(0, 1);  // sample 1 from its start, at 604
    // The break waits for the row to end: row 3 is read at tick 8 and row 2 of the next position
    // at tick 11. The jump in the other pattern waits in the same way, from tick 14 to 17.
    a.at(3, 0) = fx('P', 2);
    a.at(3, 1) = fx('C', 10);
    TunePattern& b = tune.patterns[1];
    b.at(0, 0) = note(856, 1);  // skipped by the break
    b.at(2, 0) = note(320, 2);  // finetune 8: 339
    b.at(2, 1) = fx('U', 10);
    b.at(3, 0) = fx('J', 0);
    return tune;
}

// Row 0 lasts two ticks on the first pass (0 and 1) but three after the jump (17 to 19), as the
// tick that starts playback counts against its row.
constexpr const char* golden = R"(
 0 0 0 0 428 64   0 0 0 1 604 48
 1 0 0 0 428 64   1 0 0 1 604 48
 2 0 1 0 424 64   2 0 1 1 604 46
 3 0 1 0 420 64   3 0 1 1 604 44
 4 0 1 0 416 64   4 0 1 1 604 42
 5 0 2 0 418 64   5 0 2 1 604 64
 6 0 2 0 420 64   6 0 2 1 604 64
 7 0 2 0 422 64   7 0 2 1 604 64
 8 0 3 0 422 64   8 0 3 1 604 10
 9 0 3 0 422 64   9 0 3 1 604 10
10 0 3 0 422 64  10 0 3 1 604 10
11 1 2 0 339 40  11 1 2 1 594 10
12 1 2 0 339 40  12 1 2 1 584 10
13 1 2 0 339 40  13 1 2 1 574 10
14 1 3 0 339 40  14 1 3 1 574 10
15 1 3 0 339 40  15 1 3 1 574 10
16 1 3 0 339 40  16 1 3 1 574 10
17 0 0 0 428 64  17 0 0 1 604 48
18 0 0 0 428 64  18 0 0 1 604 48
19 0 0 0 428 64  19 0 0 1 604 48
20 0 1 0 424 64  20 0 1 1 604 46
)";

}  // namespace

TEST(GoldenTrace, SmallTuneTickByTick) {
    Player p(golden_tune());
    const auto want = parse(golden);
    // 21 ticks of two channels. This catches a table that parse cut short before the comparison
    // can blame the player.
    ASSERT_EQ(want.size(), 42u);
    const std::string diff = first_difference(trace(p, 21), want);
    EXPECT_TRUE(diff.empty()) << diff;
}
