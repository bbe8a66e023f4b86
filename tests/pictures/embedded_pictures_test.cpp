/*
 * Decodes each built-in record and examines its palette and pixels, then copies the whole set into
 * a fresh Memory and reads it back byte for byte. Both tests draw on embedded_pictures(), so they
 * check the data as well as its placing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/pictures.h"
#include "pictures/rix_codec.h"
#include "platform/memory.h"

using namespace melovra;

TEST(EmbeddedPictures, AreRix3PicturesThatLeaveTheCoverColourBlackAndUnused) {
    for (size_t i = 0; i < picture_count; ++i) {
        SCOPED_TRACE(i);
        const PictureRecordView record = embedded_pictures()[i];
        const IndexedPicture p = decode_rix(record);  // throws on a bad header
        EXPECT_EQ(record[picture_layout::palette_type_offset], picture_layout::palette_type);
        EXPECT_TRUE(std::equal(record.begin() + picture_layout::palette_offset + 3 * cover_colour,
                               record.begin() + picture_layout::palette_offset + 3 * cover_colour + 3,
                               std::vector<uint8_t>{0, 0, 0}.begin()));
        // Counts indices, not colours: another entry may be black as well and still be used.
        EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), cover_colour), 0);
    }
}

TEST(EmbeddedPictures, ArePlacedOnParagraphsOneAfterAnother) {
    platform::Memory memory;
    const uint32_t at = 0x12340;
    const PictureAddresses a = place_pictures(memory, at, embedded_pictures());
    for (size_t i = 0; i < picture_count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i] % 16, 0u);
        EXPECT_EQ(a[i], at + i * picture_slot_size);
        std::vector<uint8_t> back(picture_layout::record_size);
        memory.read_block(a[i], back);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), embedded_pictures()[i].begin()));
    }
    EXPECT_EQ(address_of(a, PictureId::f10), at + 3 * picture_slot_size);
    // With a[3] three slots in, this holds only if the image is exactly four slots long, the last
    // one's padding included.
    EXPECT_EQ(a[3] + picture_layout::record_size, at + pictures_image_size - (picture_slot_size - picture_layout::record_size));
    // Eight bytes further on is no multiple of 16, so the placing must be refused.
    EXPECT_THROW(place_pictures(memory, at + 8, embedded_pictures()), std::invalid_argument);
}
