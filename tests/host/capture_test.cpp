/*
 * Follows a few known pixels from a video frame to an RGB image and on to PNG files. Two builders
 * make a graphics frame and a text frame, which go through frame_image directly, through Capture
 * with its plan of frame numbers, or through write_frame_png. Files are read back and compared
 * with fixed colours or with the same image computed in memory. The error cases use folders that
 * do not exist or cannot be made.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/capture/capture.h"
#include "host/screen/frame_image.h"
#include "host/screen/view_image.h"
#include "pictures/png_io.h"
#include "support/temp_dir.h"

using namespace melovra::host;
using melovra::Rgb;
using melovra::platform::VideoFrame;
using melovra::test_support::TempDir;

namespace {

// One pixel uses colour 5, the only palette entry set here. The number is what a ShotPlan is
// matched against.
VideoFrame graphics_frame(uint64_t number) {
    VideoFrame f;
    f.mode = 0x13;
    f.number = number;
    f.palette[3 * 5 + 0] = 63;
    f.palette[3 * 5 + 1] = 0;
    f.palette[3 * 5 + 2] = 32;
    f.pixels[321] = 5;  // row 1, column 1
    return f;
}

// Cells are pairs of character and attribute. The low four bits give the foreground and bits 4 to
// 6 the background, so 0x1F is colour 15 on colour 1. Only the first two cells are filled.
VideoFrame text_frame() {
    VideoFrame f;
    f.mode = 0x03;
    f.text[0] = 'A';
    f.text[1] = 0x1F;  // bright white on blue
    f.text[2] = ' ';
    f.text[3] = 0x9C;  // blinking bright red on blue: bit 7 does not brighten the background
    return f;
}

Rgb pixel(const RgbImage& image, int x, int y) { return image.pixels[static_cast<size_t>(y * image.width + x)]; }

}  // namespace

TEST(FrameImage, GraphicsGoThroughTheDacAndTextThroughTheFont) {
    const RgbImage g = frame_image(graphics_frame(0), nullptr);
    ASSERT_EQ(g.width, 320);
    ASSERT_EQ(g.height, 200);
    // The expected 0x82 is 32 * 4 + 32 / 16 = 130: the top bits are repeated at the bottom, so
    // that 63 reaches a full 255.
    EXPECT_TRUE(pixel(g, 1, 1) == (Rgb{0xFF, 0x00, 0x82}));  // 6-bit 63, 0, 32 to 8 bits
    EXPECT_TRUE(pixel(g, 0, 0) == (Rgb{0, 0, 0}));

    Cp437Font font;
    font.glyphs['A'].fill(0x80);  // a bar down the left edge
    const RgbImage t = frame_image(text_frame(), &font);
    ASSERT_EQ(t.width, 640);
    ASSERT_EQ(t.height, 400);
    EXPECT_TRUE(pixel(t, 0, 5) == (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(pixel(t, 1, 5) == (Rgb{0x00, 0x00, 0xAA}));
    // Column 12 lies in the second cell, columns 8 to 15, which holds the blinking blank.
    EXPECT_TRUE(pixel(t, 12, 5) == (Rgb{0x00, 0x00, 0xAA}));
    EXPECT_TRUE(pixel(t, 0, 16) == (Rgb{0, 0, 0}));  // row 1: attribute 0 everywhere

    // Without a font a character is a plain block and a blank stays blank.
    const RgbImage plain = frame_image(text_frame(), nullptr);
    // The block covers the middle of its cell but not the corner, where the background shows.
    // Column 11 is the same spot in the blank cell.
    EXPECT_TRUE(pixel(plain, 3, 8) == (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(pixel(plain, 0, 0) == (Rgb{0x00, 0x00, 0xAA}));
    EXPECT_TRUE(pixel(plain, 11, 8) == (Rgb{0x00, 0x00, 0xAA}));
}

TEST(Capture, ScreenshotsOnlyAtThePlannedFrames) {
    TempDir dir;
    Capture capture(std::nullopt, ShotPlan{dir.path() / "shots", {1, 3, 9}}, nullptr);
    for (uint64_t n = 0; n < 5; ++n) capture.video(graphics_frame(n));
    // A later frame does not stand in for a missed one: 9 is reported as not taken.
    capture.video(graphics_frame(12));  // frame 9 never came
    capture.finish();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "shots" / "frame-000001.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "shots" / "frame-000003.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "shots" / "frame-000000.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "shots" / "frame-000002.png"));
    EXPECT_EQ(capture.shots_not_taken(), std::vector<uint64_t>{9});

    // The picture inside its border, through the palette.
    const auto shot = melovra::read_png(dir.path() / "shots" / "frame-000003.png");
    ASSERT_EQ(shot.width, 320u + 2 * 8);
    // The border is 8 pixels wide on each side, so pixel (1, 1) of the frame is at (9, 9) of a
    // 336-pixel row.
    EXPECT_TRUE(shot.pixels[9 * shot.width + 9] == (Rgb{0xFF, 0x00, 0x82}));
}

TEST(Capture, AShotScaleGivesTheFourByThreeViewInstead) {
    TempDir dir;
    // The third member of the plan is the scale: 2 gives 2 * 320 by 2 * 240.
    Capture capture(std::nullopt, ShotPlan{dir.path() / "shots", {2}, 2}, nullptr);
    for (uint64_t n = 0; n < 3; ++n) capture.video(graphics_frame(n));
    const auto shot = melovra::read_png(dir.path() / "shots" / "frame-000002.png");
    EXPECT_EQ(shot.width, 640u);
    EXPECT_EQ(shot.height, 480u);
    EXPECT_TRUE(shot.indices.empty()) << "a true-colour picture, no palette";
    EXPECT_EQ(shot.pixels, view_4x3(frame_image(graphics_frame(2), nullptr), 2).pixels);
}

TEST(Capture, TextScreenshotsAreDrawnWithTheFont) {
    TempDir dir;
    Cp437Font font;
    font.glyphs['A'].fill(0x80);
    write_frame_png(dir.path() / "text.png", text_frame(), &font);
    const auto shot = melovra::read_png(dir.path() / "text.png");
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 400u);
    EXPECT_EQ(shot.pixels, frame_image(text_frame(), &font).pixels);
    // Capture makes its missing shots folder, but write_frame_png does not make one and throws.
    EXPECT_THROW(write_frame_png(dir.path() / "absent" / "text.png", text_frame(), &font), CaptureError);
}

TEST(Capture, AFolderThatCannotBeMadeIsACaptureError) {
    TempDir dir;
    dir.write("file", "x");
    // A folder cannot be made below a plain file, and the constructor already reports it, before
    // any frame arrives.
    EXPECT_THROW(Capture(std::nullopt, ShotPlan{dir.path() / "file" / "shots", {1}}, nullptr), CaptureError);
}
