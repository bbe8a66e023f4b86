#pragma once
// The sound arena: the flat region from linear 0x110000 that holds the tune
// image, then the channel records, the volume table and the status history.
#include <cstdint>

namespace melovra {

inline constexpr uint32_t arena_base = 0x110000;       // tune offset 0
inline constexpr uint32_t channel_record_size = 45;
inline constexpr uint32_t volume_table_size = 0x4100;  // 65 rows of 256
inline constexpr uint32_t status_history_size = 0x8000;
inline constexpr uint32_t status_history_half_size = 0x4000;
inline constexpr uint16_t max_channels = 32;

// Arena variables. They keep their values until the next load or start.
struct SoundArena {
    uint32_t tune_end = 0;
    uint16_t channel_count = 0;
    uint32_t channel_records_address = 0;
    uint16_t row_size = 0;
    uint16_t pattern_size = 0;
    uint32_t volume_table_address = 0;
    uint32_t status_history_address = 0;
    uint16_t snapshot_size = 0;
};

}  // namespace melovra
