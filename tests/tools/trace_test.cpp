/*
 * Runs the trace subcommand on a small two-channel tune and checks what it prints and how it
 * exits. The fixture writes the tune afresh before each of its tests, so one test may damage the
 * file without affecting the others. Whole lines are compared for the default card; another card
 * or rate is recognised by the frames-per-tick column alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "music/tune_writer.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tune_fixture.h"

using namespace melovra;
using test_support::run_tool;
using test_support::ToolRun;

namespace {

// Skips `from` lines and returns the next `count` with their newlines: 2 and 4 give the third to
// the sixth line.
std::string lines_of(const std::string& text, size_t from, size_t count) {
    size_t begin = 0;
    for (size_t i = 0; i < from && begin != std::string::npos; ++i) begin = text.find('\n', begin) + 1;
    size_t end = begin;
    for (size_t i = 0; i < count && end != std::string::npos; ++i) end = text.find('\n', end) + 1;
    return text.substr(begin, end - begin);
}

class TraceTool : public ::testing::Test {
protected:
    void SetUp() override {
        TuneSpec tune = test_support::blank_tune("Trace me", 2, {0});
        TunePattern& p = tune.patterns[0];
        p.at(0, 0) = Cell{.period = 428, .sample = 1, .effect = 'A', .param = 2};
        p.at(1, 1) = Cell{.period = 0, .sample = 0, .effect = 'D', .param = 7};
        tune.samples[0] = TuneSample{.name = "s", .data = std::vector<int8_t>(100, 1), .loop_start = std::nullopt};
        path_ = dir_.write("trace.qsx", write_tune(tune));
    }
    test_support::TempDir dir_;
    std::filesystem::path path_;
};

}  // namespace

TEST_F(TraceTool, PrintsEveryTickWithTheChannels) {
    const ToolRun run = run_tool("trace", {"--ticks", "4", path_.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(lines_of(run.out, 0, 1), "# \"Trace me\": 2 channels, 22727 frames per second\n");
    // At tempo 125 there are 50 ticks a second, and 22727 / 50 gives 454 with the fraction
    // dropped. The second channel's 7 and 14 are its effect's param 7 added twice.
    EXPECT_EQ(lines_of(run.out, 2, 4),
              "    0   0   0   0   2 125   1   454 |    428 005E 64 12 |      0 0000  0 --\n"
              "    1   0   0   1   2 125   2   454 |    428 005E 64 -- |      7 0258  0 --\n"
              "    2   0   0   1   2 125   1   454 |    428 005E 64 -- |     14 029D  0 --\n"
              "    3   0   0   2   2 125   2   454 |    428 005E 64 -- |     14 029D  0 --\n");
}

TEST_F(TraceTool, CardAndRateChooseTheOutputRate) {
    EXPECT_NE(run_tool("trace", {"--ticks", "1", "--card", "sb", path_.string()}).out.find("  444 |"), std::string::npos);
    // 11025 / 50 is 220.5, printed as 220; the bar ties the match to that column.
    EXPECT_NE(run_tool("trace", {"--ticks", "1", "--rate", "11025", path_.string()}).out.find("  220 |"), std::string::npos);
}

TEST_F(TraceTool, RefusesWhatItCannotTrace) {
    const ToolRun missing = run_tool("trace", {"/nonexistent/tune.qsx"});
    EXPECT_NE(missing.exit_code, 0);
    std::filesystem::resize_file(path_, 0x900);  // channel count 0 after the cut
    // Opened with in as well as out, since out alone would empty the file. The temporary stream
    // closes at the end of the statement, so the zeros are written before the tool runs.
    std::ofstream(path_, std::ios::binary | std::ios::in | std::ios::out).seekp(0x820).write("\0\0", 2);
    const ToolRun empty = run_tool("trace", {path_.string()});
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_EQ(empty.err.rfind("melovra: ", 0), 0u) << empty.err;
    EXPECT_NE(empty.err.find("would be 0; a tune has 1 to 32) nor a module"), std::string::npos) << empty.err;
}

TEST(TraceToolHelp, SaysPositionsDoNotAdvance) {
    const ToolRun run = run_tool("trace", {"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("read positions do not advance"), std::string::npos) << run.out;
}
