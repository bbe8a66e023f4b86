#pragma once
// The sound arena: the flat region from linear 0x110000 that holds the tune
// image, then the channel records, the volume table and the status history.
//
//   0x110000                      tune image (L bytes loaded)
//   0x110000 + L                  gap of start_offset bytes (0 for the shell's loads)
//   channel_records_address       45 x channel_count bytes, one record per channel
//   volume_table_address          0x4100 bytes: 65 volume rows of 256 values
//   status_history_address        0x8000 bytes: two halves of 0x4000 bytes
//
// The arena is taken without allocation and never released; this machine's
// 16 MiB memory holds it whole for any tune the loader accepts.
#include <cstdint>

#include "music/channel_layout.h"
#include "platform/memory.h"

namespace melovra {

inline constexpr uint32_t volume_table_size = 0x4100;  // 65 rows of 256
inline constexpr uint32_t status_history_size = 0x8000;
inline constexpr uint32_t status_history_half_size = 0x4000;
inline constexpr uint16_t max_channels = 32;
// The most the regions after the tune image can take (32 channels).
inline constexpr uint32_t arena_tail_size = channel_record_size * max_channels + volume_table_size + status_history_size;
// The largest `tune_end` whose arena still ends inside the machine's memory.
inline constexpr uint32_t max_tune_end = platform::Memory::size - arena_base - arena_tail_size;

// Arena variables. They keep their values until the next load or start.
//
// The layout is a sequence of steps inside start_playback, interleaved with
// its own; each step is a member so the driver can call them in its order:
//   1. read_channel_count       channel_count from the image
//      (output rate and mixer set-up)
//   3+5. place_channel_records  channel_records_address, records zeroed
//      (initial speed and tempo, which touch nothing here)
//   6-9. place_tables           row_size, pattern_size, volume_table_address,
//                               status_history_address, snapshot_size
//      (volume table filled)
// lay_out() runs 1, 3+5 and 6-9 back to back for callers with nothing between.
// The variables the sequencer reads are its ChannelLayout.
struct SoundArena : ChannelLayout {
    uint32_t tune_end = 0;
    uint32_t volume_table_address = 0;
    uint32_t status_history_address = 0;
    uint16_t snapshot_size = 0;

    // channel_count = the 16-bit word at tune offset 0x820.
    void read_channel_count(const platform::Memory& memory);
    // channel_records_address = 0x110000 + tune_end, and the records' bytes
    // zeroed.
    void place_channel_records(platform::Memory& memory);
    // The pattern geometry and the addresses of the two tables after the
    // channel records.
    void place_tables();
    void lay_out(platform::Memory& memory);

    // The driver's variable reset (at the start of start_playback and the end
    // of stop_playback): these four go to 0, the others keep their values.
    void reset_layout();

    // First byte past the status history.
    uint32_t arena_end() const { return status_history_address + status_history_size; }

private:
    // 45 x and 6 x the channel count are formed from its low byte, as the
    // program's 8-bit multiplies do; the loader only accepts 1..32 channels.
    uint8_t count_low_byte() const { return static_cast<uint8_t>(channel_count); }
};

}  // namespace melovra
