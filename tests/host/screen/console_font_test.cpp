#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "host/screen/console_font.h"
#include "support/temp_dir.h"

using namespace melovra::host;

namespace {

// Glyph g is sixteen rows of the byte g + 1, so a glyph shows where it came
// from.
std::vector<uint8_t> glyph_rows(size_t count) {
    std::vector<uint8_t> rows;
    for (size_t g = 0; g < count; ++g) rows.insert(rows.end(), 16, static_cast<uint8_t>(g + 1));
    return rows;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PSF2 font of three glyphs: "A", "■" (with a combining sequence that must
// not count) and "─" / "━" sharing glyph 2.
std::vector<uint8_t> psf2_font(uint32_t height = 16, uint32_t count = 3) {
    std::vector<uint8_t> b{0x72, 0xB5, 0x4A, 0x86};
    for (const uint32_t v : {0u, 32u, 1u, count, height, height, 8u}) put32(b, v);
    const auto rows = glyph_rows(3);
    b.insert(b.end(), rows.begin(), rows.end());
    const std::string table = "A\xFF\xE2\x96\xA0\xFE" "B\xCC\x81\xFF\xE2\x94\x80\xE2\x94\x81\xFF";
    b.insert(b.end(), table.begin(), table.end());
    return b;
}

// A PSF1 font of 256 glyphs; with a table, glyph 7 is "√" and glyph 9 "A".
std::vector<uint8_t> psf1_font(bool with_table) {
    std::vector<uint8_t> b{0x36, 0x04, static_cast<uint8_t>(with_table ? 0x02 : 0x00), 16};
    const auto rows = glyph_rows(256);
    b.insert(b.end(), rows.begin(), rows.end());
    if (!with_table) return b;
    for (size_t g = 0; g < 256; ++g) {
        if (g == 7) b.insert(b.end(), {0x1A, 0x22});  // U+221A
        if (g == 9) b.insert(b.end(), {0x41, 0x00});
        b.insert(b.end(), {0xFF, 0xFF});
    }
    return b;
}

uint8_t row_of(const Cp437Font& f, uint8_t c) { return f.glyphs[c][0]; }

}  // namespace

TEST(ConsoleFont, Psf2GlyphsLandAtTheirCodePage437Places) {
    const auto font = parse_psf(psf2_font());
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(row_of(*font, 'A'), 1);
    EXPECT_EQ(row_of(*font, 0xFE), 2);  // ■
    EXPECT_EQ(row_of(*font, 0xC4), 3);  // ─
    EXPECT_EQ(row_of(*font, 'B'), 0);   // only inside a sequence: no glyph
    EXPECT_FALSE(font->present['B']);
    EXPECT_TRUE(font->present[0x20]);   // blanks need no glyph
    EXPECT_EQ(font->missing(), 256 - 3 - 3);
}

TEST(ConsoleFont, Psf1WithOrWithoutUnicodeTable) {
    const auto mapped = parse_psf(psf1_font(true));
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(row_of(*mapped, 0xFB), 8);  // √ is glyph 7
    EXPECT_EQ(row_of(*mapped, 'A'), 10);
    // Without a table the font is in code page 437 order.
    const auto raw = parse_psf(psf1_font(false));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(row_of(*raw, 0xFB), 0xFC);
    EXPECT_EQ(raw->missing(), 0);
}

TEST(ConsoleFont, RefusesWhatIsNotAnEightBySixteenFont) {
    auto truncated = psf2_font();
    truncated.resize(32 + 40);
    auto psf1_short = psf1_font(false);
    psf1_short.resize(1000);
    const std::vector<std::vector<uint8_t>> bad = {
        {}, {0x36}, psf2_font(14), psf2_font(16, 0), psf2_font(16, 0x10000000), truncated, psf1_short,
        {0x36, 0x04, 0x00, 8}, {'P', 'N', 'G', 0},
    };
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(parse_psf(bad[i]).has_value()) << "case " << i;
}

TEST(ConsoleFont, ReadsGzippedFilesAndFillsGapsFromAnother) {
    melovra::test_support::TempDir dir;
    const auto path = dir.path() / "font.psf.gz";
    const auto bytes = psf2_font();
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
    auto font = load_psf(path);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->source, path);
    EXPECT_EQ(row_of(*font, 0xFE), 2);
    EXPECT_FALSE(load_psf(dir.path() / "absent.psf.gz").has_value());

    font->fill_from(*parse_psf(psf1_font(false)));
    EXPECT_EQ(row_of(*font, 0xFE), 2);     // kept
    EXPECT_EQ(row_of(*font, 'B'), 'B' + 1);  // taken from the other font
    EXPECT_EQ(font->missing(), 0);
}
