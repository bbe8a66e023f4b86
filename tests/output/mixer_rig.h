#pragma once
// A sound system laid out by hand for the mixer: a tune image of nothing but
// sample bytes, channel records set field by field, the volume table built
// and a DMA buffer placed in conventional memory. No card, no sequencer
// ticks unless a test asks for them.
#include <cstdint>
#include <vector>

#include "music/channel_record.h"
#include "output/sound_system.h"
#include "platform/machine.h"

namespace melovra::test {

inline platform::MachineConfig machine_without_card() {
    platform::MachineConfig config;
    config.card.reset();
    return config;
}

struct MixerRig {
    static constexpr uint32_t image_size = 0x20000;  // sample bytes live below

    MixerRig(uint16_t channels, uint8_t stereo_shift) {
        sound.card.stereo_shift = stereo_shift;
        SoundArena& arena = sound.arena;
        arena.tune_end = image_size;
        arena.channel_count = channels;
        arena.channel_records_address = arena_base + image_size;
        arena.volume_table_address = arena.channel_records_address + channel_record_size * channels;
        arena.status_history_address = arena.volume_table_address + volume_table_size;
        arena.snapshot_size = static_cast<uint16_t>(5 + 3 * channels);
        sound.driver.dma_buffer = {0x2000, 0x20};
        sound.mixer.build_volume_table();
        sound.mixer.set_up();
        // No tick unless a test sets one up.
        sound.sequencer.frames_per_tick = 0xFFFF;
        sound.sequencer.frames_to_next_tick = 0xFFFF;
    }

    ChannelRecord channel(uint16_t c) { return sound.sequencer.channel(c); }

    void samples(uint32_t offset, const std::vector<uint8_t>& bytes) {
        machine.memory.write_block(arena_base + offset, bytes);
    }

    // A channel moving from `position` with its boundary counted, as
    // period_to_step leaves it.
    ChannelRecord play(uint16_t c, uint32_t position, uint16_t step, uint8_t volume, uint32_t sample_end,
                       uint32_t loop_start = 0, uint32_t loop_end = 0) {
        ChannelRecord ch = channel(c);
        ch.set_position(position);
        ch.set_position_fraction(0);
        ch.set_step(step);
        ch.set_volume(volume);
        ch.set_sample_end(sample_end);
        ch.set_loop_start(loop_start);
        ch.set_loop_end(loop_end);
        ch.set_note_index(5);
        if (step != 0) ch.compute_boundary();
        return ch;
    }

    // Opens half 0 for filling with a call budget, as start_next_block does.
    void open_half(uint16_t budget, uint16_t position = 0) {
        Mixer& m = sound.mixer;
        m.fill_half = 0;
        m.fill_position = position;
        m.fill_pending = 1;
        m.frames_per_render_call = budget;
    }

    std::vector<uint8_t> half_bytes(uint16_t half, uint16_t first_frame, uint16_t frames) {
        std::vector<uint8_t> out(uint32_t{frames} << sound.card.stereo_shift);
        machine.memory.read_block(sound.mixer.half_address(half) + (uint32_t{first_frame} << sound.card.stereo_shift), out);
        return out;
    }

    // One call of the whole budget into a fresh half 0; its bytes.
    std::vector<uint8_t> render(uint16_t frames) {
        open_half(frames);
        sound.mixer.render_step();
        return half_bytes(0, 0, frames);
    }

    platform::Machine machine{machine_without_card()};
    SoundSystem sound{machine};
};

}  // namespace melovra::test
