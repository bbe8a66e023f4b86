/*
 * Checks same_picture by filling a frame with known values, copying it, altering one thing in the
 * copy and comparing the two. The table pairs each alteration with the mode it happens in, because
 * the mode decides whether pixels or text memory are shown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/screen/frame_image.h"

using namespace melovra;
using namespace melovra::host;
using platform::VideoFrame;

// Hosts skip a frame that the monitor shows as the last one: a change in any
// byte the monitor shows must count, the first and the last of each block
// among them, and nothing the monitor ignores may.
TEST(SamePicture, EveryShownByteCountsAndNothingElse) {
    struct Case {
        std::string what;
        uint8_t mode;
        std::function<void(VideoFrame&)> change;
        bool same;
    };
    const Case cases[] = {
        {"the frame number", 0x13, [](VideoFrame& f) { f.number += 1; }, true},
        {"the first pixel", 0x13, [](VideoFrame& f) { f.pixels.front() ^= 1; }, false},
        {"a pixel in the middle", 0x13, [](VideoFrame& f) { f.pixels[VideoFrame::width * 100 + 163] ^= 0x80; }, false},
        {"the last pixel", 0x13, [](VideoFrame& f) { f.pixels.back() ^= 1; }, false},
        {"the first palette value", 0x13, [](VideoFrame& f) { f.palette.front() ^= 1; }, false},
        {"the last palette value", 0x13, [](VideoFrame& f) { f.palette.back() ^= 1; }, false},
        {"the border", 0x13, [](VideoFrame& f) { f.border ^= 1; }, false},
        {"text memory in graphics mode", 0x13, [](VideoFrame& f) { f.text.back() ^= 1; }, true},
        {"the mode", 0x13, [](VideoFrame& f) { f.mode = 0x03; }, false},
        {"the first character", 0x03, [](VideoFrame& f) { f.text.front() ^= 1; }, false},
        {"the last attribute", 0x03, [](VideoFrame& f) { f.text.back() ^= 1; }, false},
        {"pixels in text mode", 0x03, [](VideoFrame& f) { f.pixels.back() ^= 1; }, true},
    };
    for (const Case& c : cases) {
        // Both frames are made anew for each case, so one case's change cannot leak into the next.
        VideoFrame a;
        a.mode = c.mode;
        for (size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i] = static_cast<uint8_t>(i * 7);
        for (size_t i = 0; i < a.text.size(); ++i) a.text[i] = static_cast<uint8_t>(i * 3);
        // The mask keeps palette values within 0 to 63, the six-bit range of a VGA colour
        // component; flipping bit 0 later stays inside it.
        for (size_t i = 0; i < a.palette.size(); ++i) a.palette[i] = static_cast<uint8_t>(i & 0x3F);
        // Copied after the fill and before the change, so what the case alters is the sole
        // difference between the two.
        VideoFrame b = a;
        c.change(b);
        EXPECT_EQ(same_picture(a, b), c.same) << c.what;
    }
}
