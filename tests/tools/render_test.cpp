/*
 * Runs melovra render as a separate process on a small generated tune and checks byte by byte what
 * it leaves on disk: WAV headers, sample counts and padding, along with the messages and exit
 * codes of refused runs. The fixture writes the tune into a temporary folder, and the tests name
 * their outputs there and read them back once the command has ended. Expected sizes are worked out
 * from the card's rate and the ticks played, at one byte per sample, so a change in timing or
 * channel count shows up as a different file size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "import/mod_writer.h"
#include "output/tunes.h"
#include "support/little_endian.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::le16;
using test_support::le32;
using test_support::read_bytes;
using test_support::run_tool;

namespace {

// The folder has to stay declared ahead of the tune: members are initialised in declaration order,
// and the tune's initialiser already writes into the folder. googletest builds a new fixture for
// each test, so the folder starts out with BUSY.QSX alone in it.
class RenderTool : public ::testing::Test {
protected:
    std::string tune() const { return tune_.string(); }
    std::string out(const std::string& name) const { return (dir_.path() / name).string(); }
    test_support::TempDir dir_;
    std::filesystem::path tune_ = dir_.write("BUSY.QSX", test::busy_tune(4));
};

}  // namespace

TEST_F(RenderTool, WritesTheSameWavTwiceWithTheCardsFormat) {
    struct Case {
        const char* card;
        uint32_t rate;
        uint16_t channels;
    };
    for (const Case c : {Case{"pro", 22727, 2}, Case{"sb", 22222, 1}}) {
        const std::vector<std::string> args{"render", tune(), "--seconds", "2", "--card", c.card, "-o"};
        // The shared list stops at -o, so whatever is appended must begin with the output's path;
        // further options may follow it.
        const auto with = [&](std::vector<std::string> more) {
            std::vector<std::string> all = args;
            all.insert(all.end(), more.begin(), more.end());
            return all;
        };
        ASSERT_EQ(run_tool(with({out("a.wav")})).exit_code, 0) << c.card;
        ASSERT_EQ(run_tool(with({out("b.wav")})).exit_code, 0) << c.card;
        const auto a = read_bytes(out("a.wav"));
        // Two runs with the same arguments must agree in every byte, so nothing that varies
        // between runs, such as a time stamp, may get into the output.
        EXPECT_EQ(a, read_bytes(out("b.wav"))) << c.card;
        ASSERT_GE(a.size(), 44u);
        EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le16(a, 20), 1);  // PCM
        EXPECT_EQ(le16(a, 22), c.channels);
        EXPECT_EQ(le32(a, 24), c.rate);
        // With 8-bit samples a frame takes one byte per channel: 22727 * 2 = 45454 bytes a second
        // for the Pro, 22222 for the SB.
        EXPECT_EQ(le32(a, 28), c.rate * c.channels);
        EXPECT_EQ(le16(a, 32), c.channels);
        EXPECT_EQ(le16(a, 34), 8);
        EXPECT_EQ(le32(a, 40), 2 * c.rate * c.channels);  // exactly two seconds of frames
        // Both data sizes are even here (90908 and 44444), so no pad byte follows. The RIFF size
        // leaves out the first 8 bytes of the file: 90952 - 8 = 90944 for the Pro.
        EXPECT_EQ(a.size(), 44 + le32(a, 40));
        EXPECT_EQ(le32(a, 4), a.size() - 8);

        ASSERT_EQ(run_tool(with({out("a.raw"), "--raw"})).exit_code, 0);
        const auto raw = read_bytes(out("a.raw"));
        // Giving both ends makes std::equal fail on a difference in length too.
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), a.begin() + 44, a.end())) << c.card;
        EXPECT_EQ(raw.size(), a.size() - 44);
    }
}

// Half a second of mono is 11,111 frames: RIFF pads the odd data chunk with
// one byte that the chunk's own size leaves out and the file's size counts.
TEST_F(RenderTool, AnOddLengthDataChunkIsPadded) {
    ASSERT_EQ(run_tool({"render", tune(), "--card", "sb", "--seconds", "0.5", "-o", out("odd.wav")}).exit_code, 0);
    ASSERT_EQ(run_tool({"render", tune(), "--card", "sb", "--seconds", "0.5", "--raw", "-o", out("odd.raw")}).exit_code, 0);
    const auto wav = read_bytes(out("odd.wav")), raw = read_bytes(out("odd.raw"));
    ASSERT_EQ(raw.size(), 11111u);
    ASSERT_EQ(wav.size(), 44u + 11112);
    EXPECT_EQ(le32(wav, 40), 11111u);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    // The WAV's end is left out on purpose: it runs one pad byte past the raw samples, and the two
    // size checks above ensure it is long enough to compare.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), wav.begin() + 44));
    EXPECT_EQ(wav.back(), 0);
}

// Bare samples in a file named as an encoded format would pass for that
// format until a player fails on them: a usage error, and nothing written.
TEST_F(RenderTool, RawUnderAnEncodedFormatsNameIsAUsageError) {
    struct Case {
        std::string name;
        std::vector<std::string> more;
    };
    // The upper-case name shows that the extension's case does not matter, and the stem case that
    // --split-channels gives no way round the refusal.
    const Case cases[] = {
        {"x.flac", {}}, {"x.OGG", {}}, {"x.opus", {}}, {"x.mp3", {}}, {"stem.flac", {"--split-channels"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", tune(), "-o", out(c.name), "--raw", "--seconds", "1"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const auto result = run_tool(args);
        EXPECT_EQ(result.exit_code, 2) << c.name << "\n" << result.err;
        EXPECT_NE(result.err.find("--raw writes bare samples, but"), std::string::npos) << c.name << "\n" << result.err;
        // The one entry allowed is the fixture's BUSY.QSX. Counting entries also catches an empty
        // output or a leftover temporary file under some other name.
        const auto entries =
            std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 1) << c.name << ": something besides the tune was written";
    }
}

TEST_F(RenderTool, LoopsEndWhereTheOrderListWraps) {
    const auto result = run_tool({"render", tune(), "--card", "sb", "--loops", "1", "--raw", "-o", out("one.raw")});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // Mono 8-bit raw output has one byte per frame, so the size is the frame count. 64 rows of 6
    // ticks make 384; the first stretch has 383 because the start row is one tick short. 383 * 444
    // + 768 * 370 = 454212.
    EXPECT_EQ(read_bytes(out("one.raw")).size(), 383u * 444 + 2 * 384 * 370);
    EXPECT_NE(result.out.find("22222 Hz mono"), std::string::npos) << result.out;
}

TEST_F(RenderTool, RefusesWhatItCannotPlay) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string empty = dir_.write("EMPTY.QSX", std::string_view{}).string();
    auto no_channels = test::busy_tune(4);
    // This byte is the tune's channel count: with 0 in it the file is refused with "would be 0; a
    // tune has 1 to 32".
    no_channels[0x820] = 0;
    const std::string none = dir_.write("NONE.QSX", no_channels).string();
    const Case cases[] = {
        {{"render", out("missing.qsx"), "-o", out("x.wav")}, "missing.qsx"},
        {{"render", empty, "-o", out("x.wav")}, "too short for one) nor a module"},
        {{"render", none, "-o", out("x.wav")}, "would be 0; a tune has 1 to 32) nor a module"},
        {{"render", tune(), "-o", out("x.wav"), "--card", "gus"}, "gus"},
        {{"render", tune(), "-o", out("x.wav"), "--seconds", "2", "--loops", "1"}, "excludes"},
        {{"render", tune(), "-o", out("no/such/dir.wav"), "--seconds", "1"}, "cannot create"},
    };
    for (const Case& c : cases) {
        const auto result = run_tool(c.args);
        EXPECT_NE(result.exit_code, 0) << c.args[1];
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args[1] << "\n" << result.err;
    }
    const auto help = run_tool({"render", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--loops"), std::string::npos);
}

// A module whose song comes round onto the row it is on (a jump or a break
// there, at row 0 of its only position) ends there, as module players end
// it, like a song that jumps back; each plays its rows once. At the SB's
// 22,222 Hz a tick is 444 frames, and the start row lasts one tick less
// than the speed of 6.
TEST_F(RenderTool, ASongEndsWhereItComesRoundOntoTheRowItIsOn) {
    struct Case {
        const char* name;
        uint8_t row, effect, param;  // the one effect, on channel 0 of the only position
        uint64_t frames;
    };
    // Ending on row 0 plays one row, 6 - 1 = 5 ticks or 2220 frames; ending on row 1 plays two, 12
    // - 1 = 11 ticks or 4884 frames.
    const Case cases[] = {
        {"jump onto row 0 at row 0", 0, 0xB, 0x00, 5 * 444},
        {"break to row 0 at row 0", 0, 0xD, 0x00, 5 * 444},
        {"jump back from row 1", 1, 0xB, 0x00, 11 * 444},
        {"break to row 1 at row 1", 1, 0xD, 0x01, 11 * 444},
    };
    for (const Case& c : cases) {
        ModSpec m;
        m.title = "round";
        m.orders = {0};
        auto& pattern = m.add_pattern();
        pattern[0] = ModCell{.period = 428, .sample = 1, .effect = 0, .param = 0};
        // Cells run row by row, one per channel, so row * channels is channel 0 of that row. For
        // row 0 this is the cell with the note, which is why the note is set first: assigning the
        // whole cell afterwards would wipe the effect.
        pattern[c.row * m.channels].effect = c.effect;
        pattern[c.row * m.channels].param = c.param;
        // The loop of 32 words spans all 64 bytes, so the note does not run out before the song
        // ends.
        m.samples[0] = ModSample{.name = "square",
                                 .data = std::vector<int8_t>(64, 40),
                                 .finetune = 0,
                                 .volume = 64,
                                 .loop_start_words = 0,
                                 .loop_length_words = 32};
        const std::string module = dir_.write("round.mod", write_mod(m)).string();
        const auto imported = run_tool({"import", module, "-o", out("ROUND.QSX")});
        ASSERT_EQ(imported.exit_code, 0) << c.name << "\n" << imported.err;
        const auto result =
            run_tool({"render", out("ROUND.QSX"), "--card", "sb", "--loops", "1", "--raw", "-o", out("round.raw")});
        ASSERT_EQ(result.exit_code, 0) << c.name << "\n" << result.err;
        EXPECT_EQ(read_bytes(out("round.raw")).size(), c.frames) << c.name << "\n" << result.out;
        // The right length alone is not enough: the summary must not report a song that failed to
        // come round.
        EXPECT_EQ(result.out.find("never wrapped"), std::string::npos) << c.name;
    }
}
