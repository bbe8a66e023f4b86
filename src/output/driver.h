#pragma once
// The Sound Blaster output driver: the DMA double buffer, the block-end
// interrupt, start and stop.
#include <cstdint>

#include "platform/registers.h"

namespace melovra {

struct SoundSystem;

struct Driver {
    explicit Driver(SoundSystem& sound) : sound_(sound) {}

    uint16_t output_rate = 0;
    uint16_t render_calls_per_second = 0;
    uint16_t dsp_time_constant = 0;
    uint16_t dma_block_segment = 0;
    platform::FarPtr dma_buffer{};  // offset always 0x20
    platform::FarPtr saved_irq_vector{};

    void start_playback();
    void stop_playback();
    void reset_sound_state();
    void start_next_block();

private:
    SoundSystem& sound_;
};

}  // namespace melovra
