#pragma once
// Stand-in PNG writer for screenshots: 24-bit pixels to an 8-bit RGB PNG.
// (To be reconciled with the VGA frame PNG writer of the pictures branch.)
#include <filesystem>

#include "host/frame_image.h"

namespace melovra::host {

// Throws CaptureError when the file cannot be written.
void write_rgb_png(const std::filesystem::path& path, const RgbImage& image);

}  // namespace melovra::host
