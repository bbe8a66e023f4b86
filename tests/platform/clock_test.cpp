#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

using namespace melovra::platform;

TEST(Clock, RunsEventsInTimeOrderAtTheirOwnTime) {
    Clock clock;
    std::vector<std::pair<int, int64_t>> seen;
    clock.schedule(microseconds(30), [&] { seen.emplace_back(3, clock.now().count); });
    clock.schedule(microseconds(10), [&] { seen.emplace_back(1, clock.now().count); });
    const auto cancelled = clock.schedule(microseconds(20), [&] { seen.emplace_back(2, clock.now().count); });
    clock.schedule(microseconds(10), [&] { seen.emplace_back(4, clock.now().count); });
    clock.cancel(cancelled);
    clock.advance_to(microseconds(25));
    EXPECT_EQ(clock.now(), microseconds(25));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(1, int64_t{10000}));
    EXPECT_EQ(seen[1], std::make_pair(4, int64_t{10000}));
    clock.advance(microseconds(5));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].first, 3);
}

TEST(Clock, EventScheduledFromAnEventInThePastRunsInTheSameAdvance) {
    Clock clock;
    int runs = 0;
    clock.schedule(microseconds(1), [&] { ++runs; clock.schedule(microseconds(2), [&] { ++runs; }); });
    clock.advance_to(microseconds(5));
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(clock.next_due().has_value());
}
