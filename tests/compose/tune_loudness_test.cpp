// The six tunes at one loudness, so that switching tunes on the disk does not
// jump in level: each tune's RMS level over one pass of its order list, as
// the Pro plays it, lies within 3 dB of every other's. The level is set by
// the scores' own instrument peaks; the mixer's shift keeps every sum inside
// the 8-bit range, so nothing is limited or clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine_config.h"
#include "render/render_stream.h"
#include "support/files.h"

using namespace melovra;

namespace {

// dB of full scale (128 steps either side of the middle 80h).
double rms_decibels(const std::vector<uint8_t>& bytes) {
    double sum = 0;
    for (const uint8_t b : bytes) sum += (b - 128.0) * (b - 128.0);
    return 10 * std::log10(sum / static_cast<double>(bytes.size()) / (128.0 * 128.0));
}

TEST(TuneLoudness, TheSixTunesLieWithin3DecibelsOfEachOther) {
    std::vector<double> levels;
    std::string listing;
    for (const char* slot : {"MORCATS", "MORBRAIN", "MORRATTE", "VESK_1", "VESK_2", "VESK_3"}) {
        const std::string path = std::string(MELOVRA_BUILD_DIR) + "/content/" + slot + ".QSX";
        ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing: the build's melovra_tunes target makes it";
        const RenderedTune out = render_tune(test_support::read_bytes(path),
                                             platform::CardConfig::Model::sound_blaster_pro, StopRule{.loops = 1});
        ASSERT_FALSE(out.bytes.empty()) << slot;
        levels.push_back(rms_decibels(out.bytes));
        listing += std::string(" ") + slot + " " + std::to_string(levels.back()) + " dB;";
    }
    const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LE(*loudest - *quietest, 3.0) << listing;
}

}  // namespace
