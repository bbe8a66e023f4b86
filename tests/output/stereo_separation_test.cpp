// Stereo separation on the card's stereo frames: each side mixed with the
// other by the share asked, about the middle level.
#include <gtest/gtest.h>

#include <vector>

#include "output/stereo_separation.h"

using namespace melovra;

TEST(StereoSeparation, MixesEachSideWithTheOtherByTheShareAsked) {
    struct Case {
        int percent;
        std::vector<uint8_t> in, out;
    };
    for (const Case& c : {
             Case{100, {0, 255, 128, 7}, {0, 255, 128, 7}},      // untouched
             Case{0, {0, 255, 128, 28}, {127, 127, 78, 78}},     // the mean of both sides, halves away from the middle
             Case{50, {228, 128, 128, 28}, {203, 153, 103, 53}}, // 3/4 of its own side and 1/4 of the other
             Case{0, {255, 255, 0, 0}, {255, 255, 0, 0}},        // full scale stays in range
         }) {
        std::vector<uint8_t> frames = c.in;
        apply_stereo_separation(frames, c.percent);
        EXPECT_EQ(frames, c.out) << c.percent;
    }
}
