// The web build's PNG encoder (libpng is not there): the same images as the
// native one, the pixels in zlib "stored" blocks, which every PNG reader
// takes. The files come out larger than libpng's, but the pixels are equal,
// and screenshots are all the page writes; it reads none. The files are
// written by the shared write_png (pictures/png_write.cpp).
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "pictures/png_io.h"

namespace melovra {

namespace {

constexpr uint8_t colour_palette = 3, colour_rgb = 2;
constexpr size_t max_stored_block = 65'535;

// The remainder of each byte value for the CRC-32 that chunk computes, low bit first. Built once,
// on the first call. Entry 128, for example, shifts down to 1 in seven steps and becomes
// 0xEDB88320 in the eighth.
const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB8'8320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Appends the high byte first, the order PNG uses for its integers and zlib for its checksum.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data, so `start` is taken after
// the length is written.
void chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFF'FFFFu;
    for (size_t i = start; i < out.size(); ++i) crc = crc_table()[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
    put32(out, crc ^ 0xFFFF'FFFFu);
}

// A zlib stream of stored blocks around `raw`, with its Adler-32.
std::vector<uint8_t> stored_zlib(std::span<const uint8_t> raw) {
    std::vector<uint8_t> z{0x78, 0x01};
    size_t at = 0;
    // The body runs at least once, so empty input still gets the final block a stream must end
    // with. 70,000 bytes become a block of 65,535 and a last one of 4,465.
    do {
        const size_t n = std::min(raw.size() - at, max_stored_block);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The block length is low byte first, unlike put32, and is followed by its complement.
        // Both are 16 bits, which is why max_stored_block is 65,535.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (const uint8_t byte : raw) {
        // Reducing at every step keeps both sums below 65,521, so they fit the two halves of the
        // checksum. A single byte 1 gives a = 2 and b = 2.
        a = (a + byte) % 65'521;
        b = (b + a) % 65'521;
    }
    put32(z, b << 16 | a);
    return z;
}

// Rows of `row_bytes` each behind filter byte 0 (none).
std::vector<uint8_t> unfiltered_rows(std::span<const uint8_t> pixels, size_t row_bytes) {
    std::vector<uint8_t> raw;
    // Room for one filter byte per row; max avoids dividing by zero when the width is 0.
    raw.reserve(pixels.size() + pixels.size() / std::max<size_t>(row_bytes, 1) + 1);
    for (size_t at = 0; at < pixels.size(); at += row_bytes) {
        raw.push_back(0);
        // Copies a full row each time, so the pixels must be a whole number of rows; encode checks
        // this before calling.
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at), pixels.begin() + static_cast<std::ptrdiff_t>(at + row_bytes));
    }
    return raw;
}

std::vector<uint8_t> encode(uint32_t width, uint32_t height, uint8_t colour_type, std::span<const uint8_t> pixels,
                            std::span<const Rgb> palette) {
    const size_t row_bytes = size_t{width} * (colour_type == colour_rgb ? 3 : 1);
    if (pixels.size() != row_bytes * height) throw std::invalid_argument("PNG pixel count does not match its size");
    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, width);
    put32(header, height);
    // Eight bits per sample, the colour type, then the standard compression and filter methods and
    // no interlacing.
    header.insert(header.end(), {8, colour_type, 0, 0, 0});
    chunk(file, "IHDR", header);
    // The palette has to come before the image data that refers to it.
    if (colour_type == colour_palette) {
        std::vector<uint8_t> entries;
        for (const Rgb& c : palette) entries.insert(entries.end(), {c.r, c.g, c.b});
        chunk(file, "PLTE", entries);
    }
    chunk(file, "IDAT", stored_zlib(unfiltered_rows(pixels, row_bytes)));
    chunk(file, "IEND", {});
    return file;
}

}  // namespace

std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> indices, std::span<const Rgb> palette) {
    // An index is one byte, so it can reach no more than 256 entries.
    if (palette.empty() || palette.size() > 256) throw std::invalid_argument("a PNG palette holds 1 to 256 entries");
    return encode(width, height, colour_palette, indices, palette);
}

std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, std::span<const Rgb> pixels) {
    // Views the pixels as bytes, which relies on Rgb being exactly r, g, b without padding; a
    // larger Rgb would fail the size check in encode.
    return encode(width, height, colour_rgb, std::span(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * sizeof(Rgb)), {});
}

}  // namespace melovra
