// Stereo separation and stems of melovra render: 100 % leaves the card's
// bytes alone, 0 % puts the same sound on both sides, between mixes the
// sides by the share asked; --split-channels writes one file per channel,
// each that channel alone on its own side, which together make the mix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/stereo_separation.h"
#include "output/tunes.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::read_bytes;
using test_support::run_tool;

namespace {

class SeparationAndStems : public ::testing::Test {
protected:
    std::vector<uint8_t> render(const std::string& name, std::vector<std::string> more) const {
        std::vector<std::string> args{"render", tune_.string(), "--seconds", "1", "--raw", "-o", (dir_ / name).string()};
        args.insert(args.end(), more.begin(), more.end());
        const auto result = run_tool(args);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return read_bytes(dir_ / name);
    }
    test_support::TempDir dir_;
    std::filesystem::path tune_ = dir_.write("BUSY.QSX", test::busy_tune(4));
};

}  // namespace

TEST_F(SeparationAndStems, RenderSeparatesAsAsked) {
    const std::vector<uint8_t> hard = render("hard.raw", {});
    EXPECT_EQ(render("full.raw", {"--stereo-separation", "100"}), hard);
    const std::vector<uint8_t> mono = render("mono.raw", {"--stereo-separation", "0"});
    const std::vector<uint8_t> half = render("half.raw", {"--stereo-separation", "50"});
    ASSERT_EQ(mono.size(), hard.size());
    bool sides_differ = false;
    for (size_t i = 0; i + 1 < hard.size(); i += 2) {
        sides_differ |= hard[i] != hard[i + 1];
        EXPECT_EQ(mono[i], mono[i + 1]) << i;
        std::vector<uint8_t> frame{hard[i], hard[i + 1]};
        apply_stereo_separation(frame, 50);
        ASSERT_EQ(half[i], frame[0]) << i;
        ASSERT_EQ(half[i + 1], frame[1]) << i;
    }
    EXPECT_TRUE(sides_differ) << "the busy tune pans its channels";
    const auto bad = run_tool({"render", tune_.string(), "--stereo-separation", "101", "-o", (dir_ / "x.wav").string()});
    EXPECT_NE(bad.exit_code, 0);
}

TEST_F(SeparationAndStems, StemsHoldEachChannelAloneOnItsSideAndTogetherTheMix) {
    const std::vector<uint8_t> mix = render("mix.raw", {});
    render("stem.raw", {"--split-channels"});
    std::vector<std::vector<uint8_t>> stems;
    for (int c = 1; c <= 4; ++c) stems.push_back(read_bytes(dir_ / ("stem-0" + std::to_string(c) + ".raw")));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "stem.raw"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "stem-05.raw"));
    for (size_t c = 0; c < stems.size(); ++c) {
        ASSERT_EQ(stems[c].size(), mix.size()) << c;
        // Channels 0 and 2 are on the left, 1 and 3 on the right: the other
        // side of a stem holds the middle level only.
        const size_t other = c % 2 == 0 ? 1 : 0;
        bool heard = false;
        for (size_t i = 0; i < mix.size(); i += 2) {
            ASSERT_EQ(stems[c][i + other], 128) << c << " " << i;
            heard |= stems[c][i + 1 - other] != 128;
        }
        EXPECT_TRUE(heard) << "channel " << c << " is heard in its stem";
    }
    // Each side is the sum of its channels shifted down once: the stems'
    // swings add up to the mix's, within a step of rounding per channel.
    for (size_t i = 0; i < mix.size(); ++i) {
        int sum = 128;
        for (const auto& s : stems) sum += s[i] - 128;
        ASSERT_NEAR(sum, mix[i], 2) << i;
    }
}
