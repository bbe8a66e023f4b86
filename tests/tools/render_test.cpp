#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
        const auto with = [&](std::vector<std::string> more) {
            std::vector<std::string> all = args;
            all.insert(all.end(), more.begin(), more.end());
            return all;
        };
        ASSERT_EQ(run_tool(with({out("a.wav")})).exit_code, 0) << c.card;
        ASSERT_EQ(run_tool(with({out("b.wav")})).exit_code, 0) << c.card;
        const auto a = read_bytes(out("a.wav"));
        EXPECT_EQ(a, read_bytes(out("b.wav"))) << c.card;
        ASSERT_GE(a.size(), 44u);
        EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le16(a, 20), 1);  // PCM
        EXPECT_EQ(le16(a, 22), c.channels);
        EXPECT_EQ(le32(a, 24), c.rate);
        EXPECT_EQ(le32(a, 28), c.rate * c.channels);
        EXPECT_EQ(le16(a, 32), c.channels);
        EXPECT_EQ(le16(a, 34), 8);
        EXPECT_EQ(le32(a, 40), 2 * c.rate * c.channels);  // exactly two seconds of frames
        EXPECT_EQ(a.size(), 44 + le32(a, 40));
        EXPECT_EQ(le32(a, 4), a.size() - 8);

        ASSERT_EQ(run_tool(with({out("a.raw"), "--raw"})).exit_code, 0);
        const auto raw = read_bytes(out("a.raw"));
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
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), wav.begin() + 44));
    EXPECT_EQ(wav.back(), 0);
}

TEST_F(RenderTool, LoopsEndWhereTheOrderListWraps) {
    const auto result = run_tool({"render", tune(), "--card", "sb", "--loops", "1", "--raw", "-o", out("one.raw")});
    ASSERT_EQ(result.exit_code, 0) << result.err;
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
