/*
 * Derives the arena's layout from tune_end and the channel count in the loaded image. Each step
 * relies on the one before it: the count sizes the records, and the tables are packed directly
 * behind them.
 */
#include "soundmem/arena.h"

#include "music/tune_format.h"

namespace melovra {

void SoundArena::read_channel_count(const platform::Memory& memory) {
    channel_count = memory.read16(arena_base + tune_layout::channel_count);
}

void SoundArena::place_channel_records(platform::Memory& memory) {
    channel_records_address = arena_base + tune_end;
    memory.fill(channel_records_address, channel_record_size * count_low_byte(), 0);
}

void SoundArena::place_tables() {
    row_size = tune_layout::row_size(count_low_byte());
    pattern_size = tune_layout::pattern_size(count_low_byte());
    // With 4 channels the records take 45 x 4 = 180 bytes, so this table starts 180 bytes after
    // them.
    volume_table_address = channel_records_address + channel_record_size * count_low_byte();
    status_history_address = volume_table_address + volume_table_size;
    snapshot_size = static_cast<uint16_t>(5 + 3 * channel_count);
}

void SoundArena::lay_out(platform::Memory& memory) {
    read_channel_count(memory);
    place_channel_records(memory);
    place_tables();
}

void SoundArena::reset_layout() {
    channel_records_address = 0;
    volume_table_address = 0;
    row_size = 0;
    pattern_size = 0;
}

}  // namespace melovra
