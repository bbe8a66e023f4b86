/*
 * Decodes PNG bytes into RGB pixels, with the indices and palette of a paletted file alongside,
 * and encodes either form back to bytes in memory. Reading runs in two steps on one png_image: the
 * header gives size and format, then the output format is chosen and the pixels are read. Each
 * entry point holds its png_image in a guard, and libpng failures become PngError carrying
 * libpng's own message.
 */
#include "pictures/png_io.h"

#include <fmt/core.h>
#include <png.h>

#include <array>

#include "files/input_file.h"

namespace melovra {

static_assert(sizeof(Rgb) == 3, "Rgb is laid out as libpng's RGB samples");

namespace {

// Far above any picture of ours, small enough that a forged header cannot
// make us allocate gigabytes.
constexpr uint64_t max_pixels = uint64_t{1} << 24;

// Frees libpng's read state on every way out, including a throw and a read that stops after the
// header. The version has to be set before the first libpng call, which checks it.
struct ImageGuard {
    png_image image{};
    ImageGuard() { image.version = PNG_IMAGE_VERSION; }
    ~ImageGuard() { png_image_free(&image); }
};

// libpng receives bare pointers without a length, so a span shorter than width × height would be
// read past its end.
void check_size(uint32_t width, uint32_t height, size_t samples) {
    if (samples != size_t{width} * height) throw std::invalid_argument("PNG pixel count does not match its size");
}

// Into memory: the size first, then the bytes.
std::vector<uint8_t> encode(png_image& image, const void* buffer, const void* colormap) {
    // With a null buffer libpng only reports the size needed; the second call then writes into a
    // vector of that size.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer, 0, colormap))
        throw PngError(fmt::format("cannot make a PNG image: {}", image.message));
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, buffer, 0, colormap))
        throw PngError(fmt::format("cannot make a PNG image: {}", image.message));
    bytes.resize(size);
    return bytes;
}

// The header read: the size and format, nothing of the image yet.
void begin_read(png_image& image, std::span<const uint8_t> bytes, std::string_view name) {
    // libpng keeps a pointer to the bytes for the later read, so they must outlive the image.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw PngError(fmt::format("{} is not a readable PNG file ({})", name, image.message));
}

}  // namespace

PngSize png_size(std::span<const uint8_t> bytes, std::string_view name) {
    ImageGuard g;
    begin_read(g.image, bytes, name);
    return {g.image.width, g.image.height};
}

PngImage decode_png(std::span<const uint8_t> bytes, std::string_view name) {
    ImageGuard g;
    png_image& image = g.image;
    begin_read(image, bytes, name);
    // The product is taken in 64 bits, since 65536x65536 would wrap to 0 in 32. An image of
    // 4096x4096 just passes.
    if (uint64_t{image.width} * image.height > max_pixels)
        throw PngError(fmt::format("{} is too large ({}x{})", name, image.width, image.height));

    PngImage out;
    out.width = image.width;
    out.height = image.height;
    const size_t count = size_t{image.width} * image.height;
    const png_color black{0, 0, 0};
    if (image.format & PNG_FORMAT_FLAG_COLORMAP) {
        // Read through the file's own palette so that its indices survive.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        std::array<Rgb, 256> colormap{};
        out.indices.resize(count);
        if (!png_image_finish_read(&image, &black, out.indices.data(), 0, colormap.data()))
            throw PngError(fmt::format("{} is damaged ({})", name, image.message));
        out.palette.assign(colormap.begin(), colormap.begin() + image.colormap_entries);
        out.pixels.reserve(count);
        // An index past the palette gives a black pixel but stays as it is in the indices: with 16
        // entries, index 20 is black.
        for (uint8_t i : out.indices) out.pixels.push_back(i < out.palette.size() ? out.palette[i] : Rgb{});
    } else {
        // Asking for plain RGB makes libpng convert grey, 16-bit and alpha files, so each pixel
        // fills exactly one Rgb.
        image.format = PNG_FORMAT_RGB;
        out.pixels.resize(count);
        if (!png_image_finish_read(&image, &black, out.pixels.data(), 0, nullptr))
            throw PngError(fmt::format("{} is damaged ({})", name, image.message));
    }
    return out;
}

std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> indices, std::span<const Rgb> palette) {
    check_size(width, height, indices.size());
    if (palette.empty() || palette.size() > 256) throw std::invalid_argument("a PNG palette holds 1 to 256 entries");
    ImageGuard g;
    g.image.width = width;
    g.image.height = height;
    g.image.format = PNG_FORMAT_RGB_COLORMAP;
    g.image.colormap_entries = static_cast<png_uint_32>(palette.size());
    return encode(g.image, indices.data(), palette.data());
}

std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, std::span<const Rgb> pixels) {
    check_size(width, height, pixels.size());
    ImageGuard g;
    g.image.width = width;
    g.image.height = height;
    g.image.format = PNG_FORMAT_RGB;
    return encode(g.image, pixels.data(), nullptr);
}

PngImage read_png(const std::filesystem::path& path) { return decode_png(files::read_input(path, png_input), path.string()); }

}  // namespace melovra
