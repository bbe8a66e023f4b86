// The soak run of `make soak` in short, inside the test run: the packed
// program under the key storm for 20 s of virtual time with every check on,
// and the storm's promise that it quits only at its very end.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>

#include "host/keys/key_script.h"
#include "soak/soak.h"
#include "soak/storm.h"

namespace melovra::soak {
namespace {

TEST(Soak, TwentySecondsOfKeyStormBreakNothing) {
    Options options;
    options.seconds = 20;
    options.seed = 9;  // a storm that holds keys and switches pictures inside its 20 s
    options.program = std::filesystem::path(MELOVRA_BUILD_DIR) / "MELOVRA!.EXE";
    // Host memory is left to `make soak`: under AddressSanitizer freed blocks
    // wait in quarantine and count as resident.
    options.rss_growth_limit_kib = 0;
    const Summary s = run_soak(options);
    EXPECT_TRUE(s.passed()) << fmt::format("{}", fmt::join(s.violations, "\n"));
    EXPECT_EQ(s.exit_status, 0) << s.exit_message;
    // It was a storm: every tune, pictures and back, the card all the while.
    EXPECT_GE(s.tune_switches, 6u);
    EXPECT_GE(s.picture_switches, 2u);
    EXPECT_GT(s.halves_compared, 30u);
    EXPECT_GT(s.query_checks, 2000u);
}

TEST(SoakStorm, EveryStormQuitsOnlyAtItsFinalEscBeforeTheRunEnds) {
    constexpr uint64_t frames = 600 * 70;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        // make_storm replays its script as the host parses it and throws if
        // any press but the last would quit.
        const Storm storm = make_storm(seed, frames);
        const auto events = host::parse_key_script(storm.script);
        EXPECT_EQ(replay(events).quit_at, events.size() - 2) << "seed " << seed;
        EXPECT_LE(storm.final_esc_frame + 100, frames) << "seed " << seed;
        EXPECT_GT(storm.outcome.tune_switches, 60u) << "seed " << seed;
        EXPECT_GT(storm.outcome.picture_switches, 40u) << "seed " << seed;
        EXPECT_GT(storm.held_keys, 10u) << "seed " << seed;
    }
}

}  // namespace
}  // namespace melovra::soak
