/*
 * Checks how the clock orders, moves, cancels and limits its pending events. A timer holds at most
 * one moment, and advancing the clock runs the callbacks that fall due, with now() showing each
 * event's own time. Most callbacks note a name and a time in a Seen list, so one comparison covers
 * both order and moment.
 */
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <stdexcept>
#include <vector>

#include "platform/clock.h"

using namespace melovra::platform;

namespace {

using Seen = std::vector<std::pair<int, int64_t>>;

// A timer that notes its name and the time it ran at.
auto noting(Clock& clock, Seen& seen, int name) {
    // Clock and list are held by reference and must outlive the timer, so the tests declare them
    // first.
    return [&clock, &seen, name] { seen.emplace_back(name, clock.now().count); };
}

TEST(Clock, RunsEventsInTimeOrderAtTheirOwnTimeAndTiesInSchedulingOrder) {
    Clock clock;
    Seen seen;
    Clock::Timer three(clock, noting(clock, seen, 3));
    Clock::Timer one(clock, noting(clock, seen, 1));
    Clock::Timer cancelled(clock, noting(clock, seen, 2));
    Clock::Timer four(clock, noting(clock, seen, 4));
    three.schedule(microseconds(30));
    one.schedule(microseconds(10));
    cancelled.schedule(microseconds(20));
    four.schedule(microseconds(10));
    cancelled.cancel();
    EXPECT_FALSE(cancelled.pending());
    clock.advance_to(microseconds(25));
    EXPECT_EQ(clock.now(), microseconds(25));
    // Times are noted in nanoseconds: 10 us is 10000, although the advance went on to 25 us.
    EXPECT_EQ(seen, (Seen{{1, 10000}, {4, 10000}}));
    EXPECT_FALSE(one.pending());
    EXPECT_TRUE(three.pending());
    // 25 + 5 = 30 us: an event due exactly at the target still runs.
    clock.advance(microseconds(5));
    EXPECT_EQ(seen.back(), std::make_pair(3, int64_t{30000}));
}

TEST(Clock, SchedulingAgainMovesTheEventAndAGoneEventNeverRuns) {
    Clock clock;
    Seen seen;
    Clock::Timer moved(clock, noting(clock, seen, 1));
    moved.schedule(microseconds(10));
    moved.schedule(microseconds(40));  // one moment at a time: 10 us is forgotten
    {
        // Destroyed at the end of this block while still pending, so its event has to leave the
        // queue with it.
        Clock::Timer gone(clock, noting(clock, seen, 2));
        gone.schedule(microseconds(20));
    }
    // Neither the old 10 us nor the destroyed timer's 20 us may remain in front.
    EXPECT_EQ(clock.next_due(), microseconds(40));
    clock.advance_to(microseconds(50));
    EXPECT_EQ(seen, (Seen{{1, 40000}}));
    EXPECT_FALSE(clock.next_due().has_value());
}

TEST(Clock, EventScheduledFromAnEventInThePastRunsInTheSameAdvance) {
    Clock clock;
    int runs = 0;
    Clock::Timer second(clock, [&] { ++runs; });
    // Runs at 1 us and asks for 2 us, which is ahead of now() but already behind the advance's
    // target of 5 us.
    Clock::Timer first(clock, [&] { ++runs; second.schedule(microseconds(2)); });
    first.schedule(microseconds(1));
    clock.advance_to(microseconds(5));
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(clock.next_due().has_value());
}

TEST(Clock, AFullQueueRefusesAnotherEventAndKeepsTheOthers) {
    Clock clock;
    int runs = 0;
    // A list builds each timer in place and never moves it when another is added.
    std::list<Clock::Timer<std::function<void()>>> timers;
    // `<=` makes one timer more than the queue can hold; building a timer takes no room,
    // scheduling it does.
    for (size_t i = 0; i <= Clock::capacity; ++i) timers.emplace_back(clock, [&] { ++runs; });
    auto it = timers.begin();
    for (size_t i = 0; i < Clock::capacity; ++i, ++it) it->schedule(microseconds(static_cast<int64_t>(i)));
    // The loop has left `it` on that extra timer.
    EXPECT_THROW(it->schedule(microseconds(1)), std::length_error);
    EXPECT_FALSE(it->pending());
    timers.front().schedule(microseconds(100));  // moving a pending one needs no room
    // Timer i is due at i us and the first was moved to 100 us, so this reaches all of them only
    // while Clock::capacity is at most 101.
    clock.advance_to(microseconds(100));
    // The refused timer would have made it one more.
    EXPECT_EQ(runs, static_cast<int>(Clock::capacity));
}

}  // namespace
