/*
 * Checks the bytes of a compiled tune, then the command line that writes it. The first test takes
 * a small score through parse_score, compile_score and write_tune and reads the result back at
 * tune_layout offsets. The second runs the compose tool on the same text, expects identical bytes
 * in its output file, and then tries a broken score and a missing one. Both depend on small_score,
 * so an edit there moves the expected cells, sample addresses and error position.
 */
#include <gtest/gtest.h>
#include <fmt/core.h>

#include <array>

#include "compose/compile_score.h"
#include "compose/score_parser.h"
#include "compose/synth.h"
#include "music/tune_format.h"
#include "support/little_endian.h"
#include "support/run_tool.h"

using namespace melovra;
using test_support::le16;
using test_support::le32;

namespace {

// Instrument 2 is left out on purpose of the checks below: its slot must come out empty between
// two used ones. Tick has no loop and Hum has one, so both forms of sample record occur.
constexpr const char* small_score = R"(title "Small"
channels 4
instrument 1 "Tick"
  base C-3 length 0.05
  layer noise highpass 6000
end
instrument 3 "Hum"
  length 0.4 loop 0.1 0
  layer sine volume 40
end
pattern a
00 | C-2 01 ... | --- .. ... | E-2 03 V44 | --- .. A03
end
pattern b
17 | --- .. ... | G#3 03 S01 | --- .. ... | --- .. J01
end
order a b a
)";

std::string text_line(const std::vector<uint8_t>& b, uint32_t line) { return reinterpret_cast<const char*>(&b[line * tune_layout::text_line_size]); }

}  // namespace

TEST(ComposeScore, CompilesCellsAndSamplesInTheWritingConvention) {
    const compose::Score score = compose::parse_score(small_score, "small.score");
    const std::vector<uint8_t> b = write_tune(compose::compile_score(score));
    using namespace tune_layout;

    EXPECT_EQ(text_line(b, 0), "Small");
    EXPECT_EQ(text_line(b, 1), "Tick");
    EXPECT_EQ(text_line(b, 3), "Hum");
    EXPECT_EQ(le16(b, channel_count), 4);
    EXPECT_EQ(b[order_list], 0);
    EXPECT_EQ(b[order_list + 1], 1);
    EXPECT_EQ(b[order_list + 2], 0);
    EXPECT_EQ(b[order_list + 3], order_end);

    struct Case { uint16_t pattern, row, channel, period; uint8_t sample, effect, param; };
    // Effects are stored as their letter and periods as numbers: C-2 gives 428, E-2 339, G#3 135.
    // The last case is row 16 of pattern b, which the score never writes, so all its fields must
    // be zero.
    for (const Case& c : {Case{0, 0, 0, 428, 1, 0, 0}, Case{0, 0, 2, 339, 3, 'V', 0x44}, Case{0, 0, 3, 0, 0, 'A', 3},
                          Case{1, 17, 1, 135, 3, 'S', 1}, Case{1, 17, 3, 0, 0, 'J', 1}, Case{1, 16, 1, 0, 0, 0, 0}}) {
        const uint32_t at = row_offset(c.pattern, c.row, row_size(4), pattern_size(4)) + cell_size * c.channel;
        EXPECT_EQ(le16(b, at + cell_period), c.period) << c.pattern << "/" << c.row << "/" << c.channel;
        EXPECT_EQ(b[at + cell_sample], c.sample) << c.pattern << "/" << c.row << "/" << c.channel;
        EXPECT_EQ(b[at + cell_effect], c.effect) << c.pattern << "/" << c.row << "/" << c.channel;
        EXPECT_EQ(b[at + cell_param], c.param) << c.pattern << "/" << c.row << "/" << c.channel;
    }

    // Samples back to back after the last pattern; the last ends at the end
    // of the file, its loop one guard byte before; empty slots at the file
    // size with volume 0.
    const uint32_t file_size = static_cast<uint32_t>(b.size());
    const compose::Recipe& tick = score.instruments[0].recipe;
    const compose::Recipe& hum = score.instruments[1].recipe;
    const uint32_t tick_start = pattern_area + 2 * pattern_size(4);
    const uint32_t hum_start = tick_start + compose::sample_length(tick);
    EXPECT_EQ(le32(b, sample_record(1) + sample_start), tick_start);
    EXPECT_EQ(le32(b, sample_record(1) + sample_end), hum_start);
    // A sample without a loop has its loop start and loop end both at its sample end, here where
    // Hum begins.
    EXPECT_EQ(le32(b, sample_record(1) + loop_start), hum_start);
    EXPECT_EQ(le32(b, sample_record(1) + loop_end), hum_start);
    EXPECT_EQ(b[sample_record(1) + volume], 64);
    EXPECT_EQ(le32(b, sample_record(3) + sample_start), hum_start);
    EXPECT_EQ(le32(b, sample_record(3) + sample_end), file_size);
    EXPECT_EQ(le32(b, sample_record(3) + loop_start), hum_start + *compose::loop_offset(hum));
    EXPECT_EQ(le32(b, sample_record(3) + loop_end), file_size - 1);
    // The guard byte repeats the byte at the loop start, so a read exactly at the loop end gets
    // the value the loop continues with.
    EXPECT_EQ(b[file_size - 1], b[hum_start + *compose::loop_offset(hum)]);
    EXPECT_EQ(b[sample_record(3) + volume], 40);
    // An unused slot between used ones, the first after them, and the last slot of all.
    for (const uint8_t empty : std::array<uint8_t, 3>{2, 4, 31}) {
        for (uint32_t field : {sample_start, sample_end, loop_start, loop_end}) EXPECT_EQ(le32(b, sample_record(empty) + field), file_size);
        EXPECT_EQ(b[sample_record(empty) + volume], 0);
    }
    const compose::SynthSample synthesized = compose::synthesize(hum);
    // The file holds the signed samples as raw bytes, so -1 is stored as 255; without the cast a
    // negative sample would never compare equal.
    EXPECT_TRUE(std::equal(synthesized.data.begin(), synthesized.data.end(), b.begin() + hum_start,
                           [](int8_t s, uint8_t stored) { return static_cast<uint8_t>(s) == stored; }));
}

TEST(ComposeTool, WritesTheTuneAndReportsScoreErrorsWithTheirPlace) {
    using test_support::run_tool;
    const test_support::TempDir dir;
    const std::string score = dir.write("small.score", small_score).string();
    const std::string tune = (dir.path() / "SMALL.QSX").string();
    ASSERT_EQ(run_tool({"compose", score, "-o", tune}).exit_code, 0);
    // The score is parsed here under the name "x" but by the tool under its path: equal bytes show
    // that the file name does not reach the tune.
    EXPECT_EQ(test_support::read_bytes(tune), write_tune(compose::compile_score(compose::parse_score(small_score, "x"))));

    std::string broken = small_score;
    broken.replace(broken.find("E-2 03 V44"), 10, "E-2 03 V4");
    const std::string bad = dir.write("bad.score", broken).string();
    const auto run = run_tool({"compose", bad, "-o", (dir.path() / "BAD.QSX").string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, fmt::format("{}:12:39: error: \"V4\" is not an effect: a letter of ABCDGJLPSUV and two hex digits, or \"...\"\n", bad));
    // A score that fails to parse must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "BAD.QSX"));

    const auto missing = run_tool({"compose", (dir.path() / "missing.score").string(), "-o", tune});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("missing.score: no such file"), std::string::npos) << missing.err;
    EXPECT_EQ(run_tool({"compose", "--help"}).exit_code, 0);
}
