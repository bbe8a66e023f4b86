// Key sequences through the whole program, each on a machine of its own:
// what the control loop makes of them, counted in tune loads, screen covers
// and picture reveals. Every run presses Space first, for detection's key wait.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <fmt/ranges.h>

#include "shell_rig.h"

namespace melovra::shell_test {
namespace {

constexpr uint8_t title = shell::title_picture;

struct Case {
    const char* name;
    bool card;
    const char* keys;
    uint64_t frames;  // time limit
    int exit_code;
    uint8_t tune, picture;
    size_t loads, shows;
    int covers;
    uint64_t exit_frame = 0;  // the frame in which the program exits (0: not looked at)
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name << " (\"" << c.keys << "\")"; }

// The title reveal ends near frame 101, a picture switch takes 200 frames,
// the quit's cover 100. A key typed at the start of frame n is read at that
// frame's retrace start, where a wipe's first frame begins.
const Case cases[] = {
    {"F1RightAfterStartDoesNothing", true, "Space +110 F1", 130, stopped, 0, title, 1, 1, 0},
    {"F2ToF6EachReload", true, "Space +110 F2 +4 F3 +4 F4 +4 F5 +4 F6", 140, stopped, 5, title, 6, 1, 0},
    {"TheCurrentTunesKeyDoesNothing", true, "Space +110 F3 +4 F3", 130, stopped, 2, title, 2, 1, 0},
    {"TheCurrentPicturesKeyDoesNothing", true, "Space +110 F8 +210 F8", 340, stopped, 0, shell::f8_picture, 1, 2, 1},
    {"F9OtherKeysAndReleasesDoNothing", true, "Space +110 F9 +4 A +4 Enter +4 up:F2 +4 up:Esc +4 up:F7", 140, stopped, 0, title, 1, 1, 0},
    {"AHeldTuneKeyActsOnce", true, "Space +110 down:F4 +20 up:F4", 140, stopped, 3, title, 2, 1, 0},
    {"AHeldPictureKeyActsOnce", true, "Space +110 down:F10 +300 up:F10", 420, stopped, 0, shell::f10_picture, 1, 2, 1},
    {"EscHeldThroughTheWipeBackToTheTitleQuits", true, "Space +110 F7 +210 down:Esc", 700, 0, 0, title, 1, 3, 3},
    {"EscOnTheTitleQuitsAfter100FramesOfCover", true, "Space +110 Esc", 300, 0, 0, title, 1, 1, 1, 110 + 100},
    {"AKeyPressedDuringAWipeIsReadAfterIt", true, "Space +110 F7 +50 F8", 600, stopped, 0, shell::f8_picture, 1, 3, 2},
    {"ATuneKeyDuringAWipeWaitsForItsEnd", true, "Space +110 F7 +20 F2", 250, stopped, 0, shell::f7_picture, 1, 2, 1},
    {"ATuneKeyDuringAWipeActsAfterIt", true, "Space +110 F7 +20 F2", 330, stopped, 1, shell::f7_picture, 2, 2, 1},
    {"ThePicturesOwnKeyDuringItsWipeDoesNothing", true, "Space +110 F7 +50 F7", 600, stopped, 0, shell::f7_picture, 1, 2, 1},
    {"NoCardF2ToF6EachReload", false, "Space +110 F2 +4 F3 +4 F4 +4 F5 +4 F6", 140, stopped, 5, title, 6, 1, 0},
    {"NoCardPictureKeys", false, "Space +110 F8 +210 F8 +4 F10", 560, stopped, 0, shell::f10_picture, 1, 3, 2},
    {"NoCardEscHeldQuits", false, "Space +110 F7 +210 down:Esc", 700, 0, 0, title, 1, 3, 3},
};

class ShellKeys : public testing::TestWithParam<Case> {};

TEST_P(ShellKeys, EndInTheirStateWithTheirLoadsAndWipes) {
    const Case& c = GetParam();
    RunPlan plan{.keys = c.keys, .frames = c.frames};
    if (!c.card) plan.card.reset();
    const RunResult r = run_program(plan);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.tune, c.tune);
    EXPECT_EQ(r.picture, c.picture);
    EXPECT_EQ(r.loads, c.loads);
    EXPECT_EQ(r.shows, c.shows);
    EXPECT_EQ(r.covers, c.covers);
    if (c.exit_code == 0) {
        EXPECT_EQ(r.mode, 0x03);  // text mode before the exit
    }
    if (c.exit_frame != 0) {
        EXPECT_GE(r.ended_at, host::frame_start(c.exit_frame));
        EXPECT_LT(r.ended_at, host::frame_start(c.exit_frame + 1));
    }
    // Every port the program touches is a device's or one left unanswered on purpose.
    EXPECT_EQ(r.unanswered_ports, std::vector<uint16_t>{}) << fmt::format("{::#x}", r.unanswered_ports);
    if (c.card) {
        EXPECT_GT(r.audio_bytes, 0u);
    } else {
        EXPECT_EQ(r.audio_bytes, 0u);  // silent, and otherwise the same
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, ShellKeys, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace melovra::shell_test
