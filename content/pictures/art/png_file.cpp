#include "png_file.h"

#include <png.h>

#include <stdexcept>

namespace art {

void write_png(const IndexedPicture& picture, const std::string& path) {
    // 6-bit DAC steps widened to 8 bits by rounding v * 255 / 63, which
    // rounds back to v exactly with round(v8 * 63 / 255).
    png_byte colormap[256 * 3];
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t a = 0; a < 3; ++a)
            colormap[i * 3 + a] = static_cast<png_byte>((picture.palette[i][a] * 255 + 31) / 63);

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = kWidth;
    png.height = kHeight;
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = 256;
    if (!png_image_write_to_file(&png, path.c_str(), 0, picture.pixels.data(), kWidth, colormap))
        throw std::runtime_error(path + ": cannot write the PNG file (" + png.message + ")");
}

}  // namespace art
