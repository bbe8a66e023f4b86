/*
 * Runs `melovra info` on tunes built in memory and written to a temporary folder, and checks its
 * exit code, standard output and standard error. Two builders supply sound tunes whose values are
 * chosen so that the expected report can be worked out by hand. The tests print them as they are,
 * damage single bytes to break rules, or cut them short so that they no longer count as tunes. A
 * tune with broken rules is still reported and fails only with --check, while a file that is no
 * tune fails either way with one line on standard error.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "music/tune_writer.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tune_fixture.h"

using namespace melovra;
using melovra::test_support::run_tool;
using melovra::test_support::TempDir;

namespace {

// Cells are addressed by row and channel. The effect A with 5 in the very first row sets the speed
// that the expected length is worked out with. Sample slots count from 0 here but from 1 in cells
// and in the report, so slots 0 and 3 are listed as 1 and 4.
TuneSpec four_channel_tune() {
    // An escape sequence in the title that the terminal must not get.
    TuneSpec tune = test_support::blank_tune("Four On \x1B[31mThe Floor", 4, {0, 1, 1, 0});
    tune.patterns[0].at(0, 0) = Cell{.period = 428, .sample = 1, .effect = 'A', .param = 5};
    tune.patterns[0].at(1, 3) = Cell{.period = 214, .sample = 4, .effect = 'C', .param = 32};
    tune.patterns[1].at(63, 2) = Cell{.period = 0, .sample = 0, .effect = 'P', .param = 0};
    tune.samples[0] = TuneSample{.name = "kick drum", .data = std::vector<int8_t>(1200, 5), .loop_start = std::nullopt};
    // Only the loop's start is given; the loop runs to the end of the data, so the report shows
    // 1000..3000.
    tune.samples[3] = TuneSample{.name = "pad", .data = std::vector<int8_t>(3000, 5), .loop_start = 1000, .volume = 48, .finetune = 3};
    return tune;
}

// The order list starts with pattern 2 and comes back to it, so patterns in order of play differ
// from patterns in order of storage. The J in row 20 of pattern 1 cuts the pass short, and no cell
// sets a speed, so the default of 6 applies.
TuneSpec eight_channel_tune() {
    TuneSpec tune = test_support::blank_tune("Octet", 8, {2, 0, 1, 2});
    tune.patterns[2].at(10, 7) = Cell{.period = 113, .sample = 5, .effect = 'V', .param = 0x44};
    tune.patterns[0].at(0, 4) = Cell{.period = 856, .sample = 5, .effect = 'L', .param = 0x0F};
    tune.patterns[1].at(20, 6) = Cell{.period = 0, .sample = 0, .effect = 'J', .param = 0};
    tune.samples[4] = TuneSample{.name = "strings", .data = std::vector<int8_t>(20000, 1), .loop_start = 5000, .volume = 64};
    return tune;
}

// Matches a whole line, so a longer line that merely contains the text doesn't count. The newline
// put in front lets the first line match too; a last line without its own newline is not found.
bool has_line(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST(InfoTool, ShowsWhatA4And8ChannelTuneHold) {
    TempDir dir;
    struct Case { const char* file; TuneSpec tune; std::vector<std::string> lines; };
    // Lengths are cut down to whole seconds, not rounded: 4 * 64 * 5 / 50 = 25.6 s shows as 0:25.
    // The escape byte in the title shows as a question mark. Columns are compared with their exact
    // spacing.
    const Case cases[] = {
        {"FOUR.QSX",
         four_channel_tune(),
         {
             "title     Four On ?[31mThe Floor",
             // 4 patterns of 64 rows at speed 5, 50 ticks a second: 25.6 s.
             "length    0:25 (one pass of the order list)",
             "channels  4",
             "orders    4: 0 1 1 0",
             "patterns  2",
             "samples   2 used",
             "   1  kick drum                            1200  none                   64         0",
             "   4  pad                                  3000  1000..3000             48         3",
             "effects   A C P",
             "problems  none",
         }},
        // Any name on any path: long, spaced, lower case, not 8.3.
        {"the octet, take 2.qsx",
         eight_channel_tune(),
         {
             "title     Octet",
             // The jump back in the third position's row 20 ends the pass:
             // 64 + 64 + 21 rows at speed 6: 17.88 s.
             "length    0:17 (one pass of the order list)",
             "channels  8",
             "orders    4: 2 0 1 2",
             "patterns  3",
             "samples   1 used",
             "   5  strings                             20000  5000..20000            64         0",
             "effects   J L V",
             "problems  none",
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir.write(c.file, write_tune(c.tune));
        const auto run = run_tool({"info", path.string()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // A sound tune leaves standard error empty, so nothing but the report is printed.
        EXPECT_EQ(run.err, "");
        for (const auto& line : c.lines) EXPECT_TRUE(has_line(run.out, line)) << line << "\nin:\n" << run.out;
    }
}

TEST(InfoTool, CheckListsTheBrokenRulesAndFails) {
    TempDir dir;
    auto bytes = write_tune(four_channel_tune());
    // The bytes are changed in the finished file, so the rest of it stays a valid tune and exactly
    // two rules are broken. sample_record takes the number shown in the report, counted from 1;
    // volume may go up to 64 and finetune up to 15.
    bytes[tune_layout::sample_record(4) + tune_layout::volume] = 80;
    bytes[tune_layout::sample_record(1) + tune_layout::finetune] = 20;
    const auto path = dir.write("BROKEN.QSX", bytes);

    const auto plain = run_tool({"info", path.string()});
    // Without --check broken rules are only counted, and the command still succeeds.
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_TRUE(has_line(plain.out, "problems  2 (--check lists them)")) << plain.out;

    const auto checked = run_tool({"info", "--check", path.string()});
    EXPECT_EQ(checked.exit_code, 1);
    EXPECT_TRUE(has_line(checked.out, "problems  2")) << checked.out;
    EXPECT_TRUE(has_line(checked.out, "  sample 4: volume 80 is above 64")) << checked.out;
    EXPECT_TRUE(has_line(checked.out, "  sample 1: finetune 20 is above 15")) << checked.out;

    // The same tune undamaged passes, so the failure above comes from the two changed bytes.
    const auto clean = run_tool({"info", "--check", dir.write("CLEAN.QSX", write_tune(four_channel_tune())).string()});
    EXPECT_EQ(clean.exit_code, 0) << clean.err;
}

TEST(InfoTool, WhatIsNotATuneIsOneLineOnStderr) {
    TempDir dir;
    const auto tune = write_tune(eight_channel_tune());
    // A fixed seed, so the noise is the same on each run and its channel count stays outside 1 to
    // 32, as the message expected below requires.
    std::mt19937 rng(99);
    std::vector<uint8_t> noise(50000);
    for (auto& v : noise) v = static_cast<uint8_t>(rng());
    std::vector<uint8_t> noise_with_count = noise;
    // The channel count is a little-endian word at 0x820, here 4. With a valid count the noise
    // gets past that test and has to be refused for something else.
    noise_with_count[0x820] = 4;
    noise_with_count[0x821] = 0;
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* says; };
    // The cuts go from the front of the layout to its end: inside the 4096-byte header, inside the
    // patterns, and one byte short of the last sample's end.
    const Case cases[] = {
        {"empty", {}, "too short for one) nor a module"},
        {"a few bytes", {'h', 'i'}, "too short for one) nor a module"},
        {"cut in the header", {tune.begin(), tune.begin() + 3000}, "shorter than the 4096-byte header"},
        {"cut in the patterns", {tune.begin(), tune.begin() + 9000}, "before the end of pattern 2"},
        {"cut in the samples", {tune.begin(), tune.end() - 1}, "beyond the end of the file"},
        {"random bytes", noise, "a tune has 1 to 32) nor a module"},
        {"random bytes with a fine channel count", noise_with_count, "not a tune"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.write("FILE.BIN", c.bytes);
        // --check must change nothing here: a file that can't be read as a tune fails in both
        // modes.
        for (const char* flag : {"", "--check"}) {
            std::vector<std::string> args = {"info", path.string()};
            if (*flag) args.push_back(flag);
            const auto run = run_tool(args);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // rfind with position 0 matches only at the very start, so the line has to begin with
            // the program's name.
            EXPECT_EQ(run.err.rfind("melovra: ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find(path.string()), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
    }
    const auto missing = run_tool({"info", (dir.path() / "NOPE.QSX").string()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "melovra: " + (dir.path() / "NOPE.QSX").string() + ": no such file\n");
    const auto directory = run_tool({"info", dir.path().string()});
    EXPECT_EQ(directory.exit_code, 1);
}

TEST(InfoTool, HelpSaysHowToUseIt) {
    const auto run = run_tool({"info", "--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("--check"), std::string::npos);
    EXPECT_NE(run.out.find("TUNE"), std::string::npos);
}

}  // namespace
