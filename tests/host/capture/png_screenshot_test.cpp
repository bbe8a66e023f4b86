/*
 * Writes hand-made video frames as PNG files, reads them back and checks the size and a few chosen
 * pixels. One frame is graphics, drawn through its palette with and without a border; the other is
 * text, drawn as blocks in the cell's two colours.
 */
#include <gtest/gtest.h>

#include "host/capture/png_screenshot.h"
#include "pictures/png_io.h"
#include "support/temp_dir.h"

using namespace melovra;
using platform::VideoFrame;

TEST(PngScreenshot, GraphicsFramesShowTheDacColoursInsideTheBorder) {
    test_support::TempDir dir;
    auto frame = std::make_unique<VideoFrame>();
    frame->mode = 0x13;
    frame->border = 0xE5;
    frame->palette[3 * 0xE5] = 63;  // a red border, to see it
    frame->palette[3 * 7 + 2] = 32;
    frame->pixels[0] = 7;
    host::write_screenshot(dir / "g.png", *frame, {.border = 4});
    const PngImage shot = read_png(dir / "g.png");
    // A border of 4 on both sides makes 320 + 8 by 200 + 8, and moves the frame's first pixel to
    // row 4, column 4.
    ASSERT_EQ(shot.width, 328u);
    ASSERT_EQ(shot.height, 208u);
    EXPECT_EQ(shot.pixels[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(shot.pixels[4 * 328 + 4], (Rgb{0, 0, 130})) << "6-bit 32 is 8-bit 130";
    EXPECT_EQ(shot.pixels[4 * 328 + 5], (Rgb{0, 0, 0}));
    EXPECT_EQ(shot.pixels[207 * 328 + 327], (Rgb{255, 0, 0}));

    host::write_screenshot(dir / "bare.png", *frame, {.border = 0});
    EXPECT_EQ(read_png(dir / "bare.png").width, 320u);
}

TEST(PngScreenshot, TextFramesBecomeCellBlocksInTheTextColours) {
    test_support::TempDir dir;
    auto frame = std::make_unique<VideoFrame>();
    frame->mode = 0x03;
    frame->text[0] = 'A';
    frame->text[1] = 0x1E;  // yellow on blue
    frame->text[2] = ' ';
    frame->text[3] = 0x1E;
    host::write_screenshot(dir / "t.png", *frame, {.border = 0});
    const PngImage shot = read_png(dir / "t.png");
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 400u);
    EXPECT_EQ(shot.pixels[0], (Rgb{0, 0, 170})) << "background";
    // A cell is 8 by 16 pixels, so row 8, column 3 lies inside the first one, and adding 8 reaches
    // the same spot in the next.
    EXPECT_EQ(shot.pixels[8 * 640 + 3], (Rgb{255, 255, 85})) << "the character's bar";
    EXPECT_EQ(shot.pixels[8 * 640 + 8 + 3], (Rgb{0, 0, 170})) << "a space has no bar";
}
