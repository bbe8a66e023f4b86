/*
 * Checks how SoundArena splits the memory behind a loaded tune into channel records, volume table
 * and status history, first in one go through lay_out and then step by step. The steps build on
 * each other: the channel count has to be read from the image before the records can be placed,
 * and the tables start where the records end. The last test holds the largest tune against the
 * size of memory.
 */
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "soundmem/arena.h"

using namespace melovra;

namespace {

// The expected numbers follow from the channel count and tune_end: 45 bytes of records per
// channel, then 4100h bytes of volume table and 8000h of history. One channel and a tune of 1000h
// bytes put the records at 111000h, the volume table at 11102Dh and the history at 11512Dh.
TEST(SoundArena, LayoutPlacesTheRegionsAfterTheImageAndItsGap) {
    struct Case {
        uint16_t channels;
        uint32_t tune_end;
        uint32_t records, volume_table, status_history, end;
        uint16_t row_size, pattern_size, snapshot_size;
    };
    const Case cases[] = {
        // The two sizes the program's own tunes span.
        {8, 208096, 0x142CE0, 0x142E48, 0x146F48, 0x14EF48, 48, 3072, 29},
        {4, 104286, 0x12975E, 0x129812, 0x12D912, 0x135912, 24, 1536, 17},
        {1, 0x1000, 0x111000, 0x11102D, 0x11512D, 0x11D12D, 6, 384, 8},
        {32, 0x20000, 0x130000, 0x1305A0, 0x1346A0, 0x13C6A0, 192, 12288, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        platform::Machine m;
        // Has to come before the channel count is written, since it would overwrite the count at
        // 820h.
        m.memory.fill(arena_base, 0x40000, 0xAA);
        m.memory.write16(arena_base + 0x820, c.channels);
        SoundArena arena;
        arena.tune_end = c.tune_end;
        arena.lay_out(m.memory);
        EXPECT_EQ(arena.channel_count, c.channels);
        EXPECT_EQ(arena.channel_records_address, c.records);
        EXPECT_EQ(arena.volume_table_address, c.volume_table);
        EXPECT_EQ(arena.status_history_address, c.status_history);
        EXPECT_EQ(arena.arena_end(), c.end);
        EXPECT_EQ(arena.row_size, c.row_size);
        EXPECT_EQ(arena.pattern_size, c.pattern_size);
        EXPECT_EQ(arena.snapshot_size, c.snapshot_size);
        // The records are zeroed, exactly; the tables are left for their owners.
        EXPECT_EQ(m.memory.read8(c.records - 1), 0xAA);
        for (uint32_t a = c.records; a < c.volume_table; ++a) ASSERT_EQ(m.memory.read8(a), 0) << std::hex << a;
        EXPECT_EQ(m.memory.read8(c.volume_table), 0xAA);
    }
}

TEST(SoundArena, TheStepsCanRunApartAndTheResetKeepsWhatItShould) {
    platform::Machine m;
    m.memory.write16(arena_base + 0x820, 4);
    SoundArena arena;
    arena.tune_end = 0x2000;
    arena.read_channel_count(m.memory);
    EXPECT_EQ(arena.channel_count, 4);
    EXPECT_EQ(arena.channel_records_address, 0u);
    arena.place_channel_records(m.memory);
    EXPECT_EQ(arena.channel_records_address, arena_base + 0x2000);
    EXPECT_EQ(arena.volume_table_address, 0u);
    arena.place_tables();
    EXPECT_EQ(arena.volume_table_address, arena_base + 0x2000 + 180);

    arena.reset_layout();
    EXPECT_EQ(arena.channel_records_address, 0u);
    EXPECT_EQ(arena.volume_table_address, 0u);
    EXPECT_EQ(arena.row_size, 0);
    EXPECT_EQ(arena.pattern_size, 0);
    EXPECT_EQ(arena.tune_end, 0x2000u);
    EXPECT_EQ(arena.channel_count, 4);
    EXPECT_EQ(arena.status_history_address, arena_base + 0x2000 + 180 + 0x4100);
    EXPECT_EQ(arena.snapshot_size, 17);
}

// The records' address is set by hand, which spares the test a Machine. With 32 channels the
// regions take 1,440 + 16,640 + 32,768 bytes behind the image.
TEST(SoundArena, TheLargestImageTheLoaderTakesStillEndsInsideMemory) {
    SoundArena arena;
    arena.tune_end = max_tune_end;
    arena.channel_count = max_channels;
    arena.channel_records_address = arena_base + arena.tune_end;
    arena.place_tables();
    EXPECT_EQ(arena.arena_end(), platform::Memory::size);
}

}  // namespace
