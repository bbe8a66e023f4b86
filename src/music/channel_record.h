#pragma once
// The channel record: 45 bytes of playback state per channel in the sound
// arena, the only interface between the sequencer and the mixer. It is a byte
// layout at a computed linear address, read and written through the
// machine's memory accessors.
//
//  off width field               off width field
//   0  u16  step (8.8)            26  u8   effect
//   2  u32  sample_start          27  u8   effect_param
//   6  u32  sample_end            28  u8   finetune
//  10  u32  position              29  u8   vibrato_memory
//  14  u8   position_fraction     30  u8   vibrato_position
//  15  u8   volume                31  u8   vibrato_control
//  16  u32  loop_start            32  u8   level_meter
//  20  u32  loop_end              33  u16  note_index
//  24  u16  period                35  u8   sample_number
//  36  s32  frames_to_boundary    40  u32  boundary_target   44 reserved
#include <cstdint>

#include "platform/memory.h"

namespace melovra {

namespace channel_field {
inline constexpr uint32_t step = 0;
inline constexpr uint32_t sample_start = 2;
inline constexpr uint32_t sample_end = 6;
inline constexpr uint32_t position = 10;
inline constexpr uint32_t position_fraction = 14;
inline constexpr uint32_t volume = 15;
inline constexpr uint32_t loop_start = 16;
inline constexpr uint32_t loop_end = 20;
inline constexpr uint32_t period = 24;
inline constexpr uint32_t effect = 26;
inline constexpr uint32_t effect_param = 27;
inline constexpr uint32_t finetune = 28;
inline constexpr uint32_t vibrato_memory = 29;
inline constexpr uint32_t vibrato_position = 30;
inline constexpr uint32_t vibrato_control = 31;
inline constexpr uint32_t level_meter = 32;
inline constexpr uint32_t note_index = 33;
inline constexpr uint32_t sample_number = 35;
inline constexpr uint32_t frames_to_boundary = 36;
inline constexpr uint32_t boundary_target = 40;
}  // namespace channel_field

inline constexpr uint16_t no_note = 36;

class ChannelRecord {
public:
    ChannelRecord(platform::Memory& memory, uint32_t address) : m_(memory), a_(address) {}

    uint32_t address() const { return a_; }

    uint16_t step() const { return m_.read16(a_ + channel_field::step); }
    void set_step(uint16_t v) { m_.write16(a_ + channel_field::step, v); }
    uint32_t sample_start() const { return m_.read32(a_ + channel_field::sample_start); }
    void set_sample_start(uint32_t v) { m_.write32(a_ + channel_field::sample_start, v); }
    uint32_t sample_end() const { return m_.read32(a_ + channel_field::sample_end); }
    void set_sample_end(uint32_t v) { m_.write32(a_ + channel_field::sample_end, v); }
    uint32_t position() const { return m_.read32(a_ + channel_field::position); }
    void set_position(uint32_t v) { m_.write32(a_ + channel_field::position, v); }
    uint8_t position_fraction() const { return m_.read8(a_ + channel_field::position_fraction); }
    void set_position_fraction(uint8_t v) { m_.write8(a_ + channel_field::position_fraction, v); }
    uint8_t volume() const { return m_.read8(a_ + channel_field::volume); }
    void set_volume(uint8_t v) { m_.write8(a_ + channel_field::volume, v); }
    uint32_t loop_start() const { return m_.read32(a_ + channel_field::loop_start); }
    void set_loop_start(uint32_t v) { m_.write32(a_ + channel_field::loop_start, v); }
    uint32_t loop_end() const { return m_.read32(a_ + channel_field::loop_end); }
    void set_loop_end(uint32_t v) { m_.write32(a_ + channel_field::loop_end, v); }
    uint16_t period() const { return m_.read16(a_ + channel_field::period); }
    void set_period(uint16_t v) { m_.write16(a_ + channel_field::period, v); }
    uint8_t effect() const { return m_.read8(a_ + channel_field::effect); }
    void set_effect(uint8_t v) { m_.write8(a_ + channel_field::effect, v); }
    uint8_t effect_param() const { return m_.read8(a_ + channel_field::effect_param); }
    void set_effect_param(uint8_t v) { m_.write8(a_ + channel_field::effect_param, v); }
    uint8_t finetune() const { return m_.read8(a_ + channel_field::finetune); }
    void set_finetune(uint8_t v) { m_.write8(a_ + channel_field::finetune, v); }
    uint8_t vibrato_memory() const { return m_.read8(a_ + channel_field::vibrato_memory); }
    void set_vibrato_memory(uint8_t v) { m_.write8(a_ + channel_field::vibrato_memory, v); }
    uint8_t vibrato_position() const { return m_.read8(a_ + channel_field::vibrato_position); }
    void set_vibrato_position(uint8_t v) { m_.write8(a_ + channel_field::vibrato_position, v); }
    uint8_t vibrato_control() const { return m_.read8(a_ + channel_field::vibrato_control); }
    void set_vibrato_control(uint8_t v) { m_.write8(a_ + channel_field::vibrato_control, v); }
    uint8_t level_meter() const { return m_.read8(a_ + channel_field::level_meter); }
    void set_level_meter(uint8_t v) { m_.write8(a_ + channel_field::level_meter, v); }
    uint16_t note_index() const { return m_.read16(a_ + channel_field::note_index); }
    void set_note_index(uint16_t v) { m_.write16(a_ + channel_field::note_index, v); }
    uint8_t sample_number() const { return m_.read8(a_ + channel_field::sample_number); }
    void set_sample_number(uint8_t v) { m_.write8(a_ + channel_field::sample_number, v); }
    int32_t frames_to_boundary() const { return static_cast<int32_t>(m_.read32(a_ + channel_field::frames_to_boundary)); }
    void set_frames_to_boundary(int32_t v) { m_.write32(a_ + channel_field::frames_to_boundary, static_cast<uint32_t>(v)); }
    uint32_t boundary_target() const { return m_.read32(a_ + channel_field::boundary_target); }
    void set_boundary_target(uint32_t v) { m_.write32(a_ + channel_field::boundary_target, v); }

    // Counts the output frames up to the next loop end or sample end once, so
    // the mixer needs no end test per frame. A step of 0 counts no frames.
    void compute_boundary();

private:
    platform::Memory& m_;
    uint32_t a_;
};

}  // namespace melovra
