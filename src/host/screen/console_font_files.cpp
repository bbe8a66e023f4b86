// The console fonts of the system's font folders, read with zlib. The web
// build has neither; it embeds the font found here at build time
// (src/host/web/embed_font.cpp).
#include <zlib.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "host/screen/console_font.h"

namespace melovra::host {

namespace {

constexpr size_t max_font_file = 1 << 20;  // console fonts are a few KiB; anything larger is not one

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
    // gzread passes an uncompressed file through unchanged.
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(max_font_file + 1);
    const int n = gzread(in.get(), bytes.data(), static_cast<unsigned>(bytes.size()));
    if (n < 0 || static_cast<size_t>(n) > max_font_file) return std::nullopt;
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

}  // namespace

std::optional<Cp437Font> load_psf(const std::filesystem::path& path) {
    const auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    auto font = parse_psf(*bytes);
    if (font) font->source = path;
    return font;
}

std::optional<Cp437Font> find_console_font() {
    static constexpr std::array<std::string_view, 3> folders{
        "/usr/share/kbd/consolefonts", "/usr/lib/kbd/consolefonts", "/usr/share/consolefonts"};
    // kbd's own PC font first; then console-setup's VGA fonts: "Uni2" has
    // the line drawing, "FullGreek" most of what Uni2 lacks (blocks, card
    // suits, the Greek letters of the maths row).
    static constexpr std::array<std::string_view, 6> names{
        "default8x16.psfu.gz", "default8x16.psf.gz", "Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz", "Uni1-VGA16.psf.gz",
        "Lat15-VGA16.psf.gz"};
    std::optional<Cp437Font> font;
    for (const auto name : names) {
        for (const auto folder : folders) {
            auto found = load_psf(std::filesystem::path(folder) / name);
            if (!found) continue;
            if (!font) font = std::move(found);
            else font->fill_from(*found);
            if (font->missing() == 0) return font;
        }
    }
    return font;
}

}  // namespace melovra::host
