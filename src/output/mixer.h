#pragma once
// The channel mixer and the render step: channel records in, 8-bit unsigned
// frames into the fill half of the DMA buffer out.
#include <cstdint>

namespace melovra {

struct SoundSystem;

inline constexpr uint16_t half_frames = 0x1C00;
inline constexpr uint32_t accumulator_offset = 0x7000;  // bytes from the DMA buffer start

struct Mixer {
    explicit Mixer(SoundSystem& sound) : sound_(sound) {}

    uint16_t fill_half = 0;
    uint16_t fill_position = 0;
    uint16_t fill_pending = 0;  // 0 until the first start: render_step does nothing
    uint16_t frames_per_render_call = 0;
    uint16_t slice_length = 0;
    uint16_t frames_done = 0;  // of the current call
    uint8_t mix_shift = 0;

    void build_volume_table();
    void render_step();

private:
    SoundSystem& sound_;
};

}  // namespace melovra
