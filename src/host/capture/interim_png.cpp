#include "host/capture/interim_png.h"

#include <fmt/format.h>
#include <png.h>

#include "host/capture/capture_error.h"

namespace melovra::host {

void write_rgb_png(const std::filesystem::path& path, const RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // libpng's simplified writer stores no time or text chunks, so the same
    // pixels always give the same file.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), image.width * 3, nullptr)) {
        throw CaptureError(fmt::format("cannot write the screenshot {}: {}", path.string(), png.message));
    }
}

}  // namespace melovra::host
