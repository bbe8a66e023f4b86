#pragma once
// A test's polling loop with a bound: a device (or a sequencer) that never
// reaches the state waited for fails the test instead of hanging it.
#include <gtest/gtest.h>

namespace melovra::test_support {

// Far more polls than any wait of a working machine takes (a million port
// reads are a second of virtual time).
inline constexpr int poll_limit = 1'000'000;

// Runs `step` until `done()` holds and returns how many steps that took; when
// it still does not hold after `limit` steps, the test fails and the loop ends.
template <class Done, class Step>
int poll_until(Done&& done, Step&& step, int limit = poll_limit) {
    for (int steps = 0; steps < limit; ++steps) {
        if (done()) return steps;
        step();
    }
    if (!done()) ADD_FAILURE() << "still waiting after " << limit << " polls";
    return limit;
}

// The same when reading the state is itself the poll (a status port).
template <class Done>
int poll_until(Done&& done, int limit = poll_limit) {
    return poll_until(done, [] {}, limit);
}

}  // namespace melovra::test_support
