// The four pictures the build draws from content/pictures, checked as the
// program will take them: whole RIX3 records, read at fixed offsets, whose
// cover colour is black and never used.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

constexpr std::size_t kRecordSize = 64778, kPaletteAt = 10, kPixelsAt = 778;
constexpr unsigned kCoverIndex = 0xE5;

std::vector<uint8_t> read_record(const std::string& name) {
    return melovra::test_support::read_bytes(std::string(MELOVRA_BUILD_DIR) + "/content/" + name + ".RIX");
}

TEST(ContentPictures, EachIsAFullRecordWithTheCoverColourBlackAndUnused) {
    for (const char* name : {"TITLE", "F7", "F8", "F10"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> rix = read_record(name);
        ASSERT_EQ(rix.size(), kRecordSize) << "missing or cut short: the melovra_picture_records target makes it";
        EXPECT_EQ(std::string(rix.begin(), rix.begin() + 4), "RIX3");
        EXPECT_EQ(rix[4] | rix[5] << 8, 320);
        EXPECT_EQ(rix[6] | rix[7] << 8, 200);
        EXPECT_EQ(rix[8], 0xAF);
        EXPECT_EQ(rix[9], 0);
        for (std::size_t i = kPaletteAt; i < kPixelsAt; ++i) ASSERT_LE(rix[i], 63) << "palette byte " << i - kPaletteAt;
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(rix[kPaletteAt + kCoverIndex * 3 + c], 0);
        std::set<uint8_t> used(rix.begin() + kPixelsAt, rix.end());
        EXPECT_EQ(used.count(kCoverIndex), 0u);
        // A picture worth the name uses most of its palette.
        EXPECT_GE(used.size(), 200u);
    }
}

}  // namespace
