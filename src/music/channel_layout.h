#pragma once
// What the sequencer reads of the sound arena: the tune image at its base and
// the channel records laid out after it. The arena (soundmem/arena.h) places
// them and keeps these variables; the sequencer never changes them.
#include <cstdint>

namespace melovra {

inline constexpr uint32_t arena_base = 0x110000;  // tune offset 0
inline constexpr uint32_t channel_record_size = 45;

struct ChannelLayout {
    uint16_t channel_count = 0;
    uint32_t channel_records_address = 0;  // channel c at + 45 × c
    uint16_t row_size = 0;                 // bytes of one pattern row
    uint16_t pattern_size = 0;             // bytes of one pattern
};

}  // namespace melovra
