/*
 * Turns the bytes of a PSF1 or PSF2 file into glyphs ordered by CP437 character code. parse_psf
 * picks a reader by the magic bytes; the reader checks the header and leaves in a RawFont a view
 * of the glyph rows and, if the file has a Unicode table, a map from code point to glyph number.
 * parse_psf then looks up each of the 256 character codes and copies its rows. The views point
 * into the caller's bytes, which must stay alive during the parse, while the finished font holds
 * its own copies.
 */
#include "host/screen/console_font.h"

#include <array>
#include <map>
#include <string_view>

#include "platform/cp437.h"

namespace melovra::host {

namespace {

constexpr std::array<uint8_t, 2> psf1_magic{0x36, 0x04};
constexpr std::array<uint8_t, 4> psf2_magic{0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t psf1_mode_512 = 0x01, psf1_mode_table = 0x02, psf1_mode_sequences = 0x04;
constexpr uint16_t psf1_separator = 0xFFFF, psf1_sequence = 0xFFFE;
constexpr uint8_t psf2_separator = 0xFF, psf2_sequence = 0xFE;
constexpr uint32_t psf2_flag_table = 0x01;
constexpr char32_t replacement = 0xFFFD;

// Does no bounds check: the caller makes sure that at + 3 is inside b, as read_psf2 does by asking
// for 32 bytes first.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

// One UTF-8 sequence at `at` (moved past it); U+FFFD for a malformed one.
char32_t next_utf8(std::span<const uint8_t> s, size_t& at) {
    // Needs at < s.size(). One byte is consumed even when the lead is bad, so a loop over a table
    // moves on.
    const uint8_t lead = s[at++];
    int extra = 0;
    char32_t cp = lead;
    if (lead >= 0xF0) extra = 3, cp = lead & 0x07;
    else if (lead >= 0xE0) extra = 2, cp = lead & 0x0F;
    else if (lead >= 0xC0) extra = 1, cp = lead & 0x1F;
    else if (lead >= 0x80) return replacement;
    for (; extra > 0; --extra) {
        // The byte that breaks the sequence is not consumed, so a separator that cuts one short
        // still ends the glyph's entry in read_psf2_table.
        if (at >= s.size() || (s[at] & 0xC0) != 0x80) return replacement;
        // Six bits per continuation byte: E2 96 88 goes 0x2, 0x96, 0x2588.
        cp = (cp << 6) | (s[at++] & 0x3F);
    }
    return cp;
}

char32_t unicode_of_cp437(uint8_t c) {
    const std::string_view g = platform::cp437_glyph(c);
    size_t at = 0;
    return next_utf8(std::span(reinterpret_cast<const uint8_t*>(g.data()), g.size()), at);
}

struct RawFont {
    // Points into the file's bytes.
    std::span<const uint8_t> glyphs;  // count × 16 bytes
    size_t count = 0;
    std::map<char32_t, size_t> index;  // empty: the font is in CP437 order
};

// The PSF1 table: per glyph, 16-bit code points up to 0xFFFF; code points
// after 0xFFFE form a combining sequence, which a text cell cannot use.
void read_psf1_table(std::span<const uint8_t> t, RawFont& f) {
    size_t glyph = 0;
    bool in_sequence = false;
    // A lone last byte is left out, and entries beyond the last glyph are not read, so the index
    // holds only valid glyph numbers.
    for (size_t at = 0; at + 1 < t.size() && glyph < f.count; at += 2) {
        const uint16_t cp = static_cast<uint16_t>(t[at] | t[at + 1] << 8);
        // A code point listed for several glyphs keeps the first one, because try_emplace does not
        // overwrite.
        if (cp == psf1_separator) ++glyph, in_sequence = false;
        else if (cp == psf1_sequence) in_sequence = true;
        else if (!in_sequence) f.index.try_emplace(cp, glyph);
    }
}

// The PSF2 table: the same in UTF-8, with 0xFF and 0xFE as the markers.
void read_psf2_table(std::span<const uint8_t> t, RawFont& f) {
    size_t glyph = 0;
    bool in_sequence = false;
    for (size_t at = 0; at < t.size() && glyph < f.count;) {
        // UTF-8 never contains 0xFF or 0xFE, so testing for them before decoding is unambiguous.
        // Code points inside a sequence are still decoded, to move past them.
        if (t[at] == psf2_separator) ++at, ++glyph, in_sequence = false;
        else if (t[at] == psf2_sequence) ++at, in_sequence = true;
        else if (const char32_t cp = next_utf8(t, at); !in_sequence) f.index.try_emplace(cp, glyph);
    }
}

std::optional<RawFont> read_psf1(std::span<const uint8_t> b) {
    // The size test comes first because the others read bytes 2 and 3.
    if (b.size() < 4 || b[2] & ~(psf1_mode_512 | psf1_mode_table | psf1_mode_sequences) || b[3] != Cp437Font::height) return std::nullopt;
    RawFont f;
    f.count = (b[2] & psf1_mode_512) ? 512 : 256;
    const size_t glyph_bytes = f.count * Cp437Font::height;
    if (b.size() < 4 + glyph_bytes) return std::nullopt;
    f.glyphs = b.subspan(4, glyph_bytes);
    if (b[2] & (psf1_mode_table | psf1_mode_sequences)) read_psf1_table(b.subspan(4 + glyph_bytes), f);
    return f;
}

std::optional<RawFont> read_psf2(std::span<const uint8_t> b) {
    if (b.size() < 32) return std::nullopt;
    const uint32_t header = le32(b, 8), flags = le32(b, 12), count = le32(b, 16), charsize = le32(b, 20);
    const uint32_t height = le32(b, 24), width = le32(b, 28);
    if (width != Cp437Font::width || height != Cp437Font::height || charsize != Cp437Font::height) return std::nullopt;
    // The order matters: header is known to be within the file before it is subtracted, and
    // dividing instead of multiplying keeps a huge count from overflowing. With 4128 bytes and a
    // header of 32, count may be at most 4096 / 16 = 256.
    if (header < 32 || header > b.size() || count == 0 || count > (b.size() - header) / charsize) return std::nullopt;
    RawFont f;
    f.count = count;
    f.glyphs = b.subspan(header, size_t{count} * charsize);
    if (flags & psf2_flag_table) read_psf2_table(b.subspan(header + f.glyphs.size()), f);
    return f;
}

}  // namespace

std::optional<Cp437Font> parse_psf(std::span<const uint8_t> bytes) {
    std::optional<RawFont> raw;
    if (bytes.size() >= 2 && std::equal(psf1_magic.begin(), psf1_magic.end(), bytes.begin())) raw = read_psf1(bytes);
    else if (bytes.size() >= 4 && std::equal(psf2_magic.begin(), psf2_magic.end(), bytes.begin())) raw = read_psf2(bytes);
    if (!raw) return std::nullopt;

    Cp437Font font;
    for (int c = 0; c < 256; ++c) {
        std::optional<size_t> glyph;
        // Also true when a table was announced but gave no single code point. A font of fewer than
        // 256 glyphs leaves the higher characters absent.
        if (raw->index.empty()) {
            if (static_cast<size_t>(c) < raw->count) glyph = static_cast<size_t>(c);
        } else if (const auto it = raw->index.find(unicode_of_cp437(static_cast<uint8_t>(c))); it != raw->index.end()) {
            glyph = it->second;
        } else if (c == 0 || c == 0x20 || c == 0xFF) {
            font.present.set(static_cast<size_t>(c));  // blank cells: nothing to draw whether the font has them or not
        }
        if (!glyph) continue;
        const auto rows = raw->glyphs.subspan(*glyph * Cp437Font::height, Cp437Font::height);
        std::copy(rows.begin(), rows.end(), font.glyphs[static_cast<size_t>(c)].begin());
        font.present.set(static_cast<size_t>(c));
    }
    return font;
}

void Cp437Font::fill_from(const Cp437Font& other) {
    for (size_t c = 0; c < glyphs.size(); ++c) {
        // Glyphs already present are never replaced, so the font filled first takes precedence.
        if (present[c] || !other.present[c]) continue;
        glyphs[c] = other.glyphs[c];
        present.set(c);
    }
}

}  // namespace melovra::host
