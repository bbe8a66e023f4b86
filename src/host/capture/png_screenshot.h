#pragma once
// Screenshots: a finished VGA frame as an 8-bit paletted PNG.
#include <cstdint>
#include <filesystem>

#include "platform/video_frame.h"

namespace melovra::host {

struct ScreenshotOptions {
    // Pixels of border (overscan) colour around the picture on every side;
    // 0 gives the bare 320×200.
    uint32_t border = 8;
};

// Mode 13h: the 320×200 pixels through the frame's DAC palette (6-bit values
// scaled to 8 bits), the border in the overscan colour. Text frames become a
// 640×400 placeholder without a font: every cell an 8×16 block of its
// background colour with a bar of its foreground colour where it holds a
// visible character, in the 16 text colours. The host makes the name up
// itself: a link there is replaced, never written through
// (files::Links::replace). Throws PngError and FileError when the file cannot
// be written.
void write_screenshot(const std::filesystem::path& path, const platform::VideoFrame& frame,
                      ScreenshotOptions options = {});

}  // namespace melovra::host
