/*
 * Turns decoded PNG images into indexed pictures on the DAC's 6-bit grid, and pictures back into
 * PNG bytes. The size is checked first, and both converters depend on it: they copy pixels into
 * the picture's fixed array with no bound of their own. An image then either keeps its own indices
 * or is quantised, and on both paths the cover colour's entry stays black.
 */
#include "pictures/picture_convert.h"

#include <algorithm>
#include <fmt/core.h>

#include "pictures/quantise.h"

namespace melovra {

namespace pl = picture_layout;

namespace {

void set_entry(IndexedPicture& p, size_t index, Rgb c) {
    p.palette[3 * index] = c.r;
    p.palette[3 * index + 1] = c.g;
    p.palette[3 * index + 2] = c.b;
}

IndexedPicture keep_palette(const PngImage& image) {
    IndexedPicture p;
    for (size_t i = 0; i < image.palette.size(); ++i) set_entry(p, i, to_dac(image.palette[i]));
    // Overwriting the entry changes no pixel, because the caller has found this index unused.
    // Entries beyond the image's palette stay black too.
    set_entry(p, cover_colour, {});
    std::copy(image.indices.begin(), image.indices.end(), p.pixels.begin());
    return p;
}

IndexedPicture quantised(const PngImage& image) {
    std::vector<Rgb> dac(image.pixels.size());
    // Reducing to 6 bits first lets colours the DAC cannot tell apart count once: 8-bit 0, 1 and 2
    // all become 0.
    std::transform(image.pixels.begin(), image.pixels.end(), dac.begin(), [](Rgb c) { return to_dac(c); });
    const Quantised q = quantise(dac, 255);
    // Quantised colour i goes to entry i, skipping the cover colour's entry.
    const auto entry = [](uint8_t i) { return static_cast<uint8_t>(i < cover_colour ? i : i + 1); };
    IndexedPicture p;
    for (size_t i = 0; i < q.palette.size(); ++i) set_entry(p, entry(static_cast<uint8_t>(i)), q.palette[i]);
    std::transform(q.indices.begin(), q.indices.end(), p.pixels.begin(), entry);
    return p;
}

void check_picture_size(uint32_t width, uint32_t height) {
    if (width != pl::width || height != pl::height)
        throw PictureFormatError(
            fmt::format("the image is {}x{}; a picture must be {}x{}", width, height, pl::width, pl::height));
}

}  // namespace

IndexedPicture picture_from_image(const PngImage& image) {
    check_picture_size(image.width, image.height);
    const bool keeps = !image.indices.empty() &&
                       std::find(image.indices.begin(), image.indices.end(), cover_colour) == image.indices.end();
    return keeps ? keep_palette(image) : quantised(image);
}

IndexedPicture picture_from_png(std::span<const uint8_t> bytes, std::string_view name) {
    const PngSize size = png_size(bytes, name);
    check_picture_size(size.width, size.height);
    return picture_from_image(decode_png(bytes, name));
}

std::vector<uint8_t> picture_png(const IndexedPicture& picture) {
    std::array<Rgb, 256> palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = from_dac(palette_entry(picture.palette, i));
    return encode_png(pl::width, pl::height, picture.pixels, palette);
}

}  // namespace melovra
