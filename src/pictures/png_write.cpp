// PNG files written through files/: no libpng here, so the web build, which
// has its own encoder, writes its screenshots with these too.
#include "files/output_file.h"
#include "pictures/png_io.h"

namespace melovra {

void write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> indices,
               std::span<const Rgb> palette, files::Links links) {
    files::write_output(path, encode_png(width, height, indices, palette), links);
}

void write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const Rgb> pixels,
               files::Links links) {
    files::write_output(path, encode_png(width, height, pixels), links);
}

}  // namespace melovra
