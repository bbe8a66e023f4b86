#pragma once
// The channel mixer and the render step: channel records in, 8-bit unsigned
// frames into the fill half of the DMA buffer out.
//
// A frame is one byte in mono and two in stereo (even channels first, odd
// channels second). The DMA buffer holds two halves of half_frames frames;
// render_step fills the half the card is not playing, at most
// frames_per_render_call frames per call, in slices that end at tick
// boundaries. Each slice is summed channel by channel into the 16-bit mix
// accumulator (conventional memory, accumulator_offset bytes into the DMA
// buffer: word i in mono, words 2i and 2i+1 in stereo) and then shifted down
// by mix_shift into the half.
#include <cstdint>
#include <vector>

#include "music/channel_record.h"

namespace melovra {

struct SoundSystem;

inline constexpr uint16_t half_frames = 0x1C00;
inline constexpr uint32_t accumulator_offset = 0x7000;  // bytes from the DMA buffer start

// Shift from accumulator word to output byte for n channels per output side:
// the smallest s with n <= 2^s (0 for none), so that the sum of n channels of
// at most 255 each never exceeds 255 after the shift. 4 channels: 2 in mono,
// 1 in stereo; 8 channels: 3 in mono, 2 in stereo.
uint8_t mix_shift_for(uint16_t channels_per_side);

struct Mixer {
    explicit Mixer(SoundSystem& sound) : sound_(sound) {}

    uint16_t fill_half = 0;
    uint16_t fill_position = 0;
    uint16_t fill_pending = 0;  // 0 until the first start: render_step does nothing
    uint16_t frames_per_render_call = 0;
    uint16_t slice_length = 0;
    uint16_t frames_done = 0;  // of the current call
    uint8_t mix_shift = 0;
    uint16_t accumulator_stride = 1;  // words between a channel's frames: 1 mono, 2 stereo
    // Counts the blocks start_next_block has started. A render_step call
    // compares it with the value it began with to learn, with the interrupt
    // held off, that the half it renders into has begun to play.
    uint16_t blocks_started = 0;
    // Not the program's: a host's choice for rendering one channel alone
    // (stems). Bit c set: channel c plays on as ever but is heard as a
    // silent channel at full volume, the middle level.
    uint32_t muted_channels = 0;

    void build_volume_table();
    // mix_shift and the accumulator stride for the laid-out tune and card.
    void set_up();
    // The mixer's share of the driver's variable reset (at the start and the
    // end of playback): no render call size, no slice, no shift, half 0 open
    // for filling from its start.
    void reset();
    // The block end's switch: the fill half is closed and the other one
    // opened for filling from frame 0, and one more block is counted.
    // Returns the linear address of the half just closed, which the card
    // plays next.
    uint32_t open_next_half();
    void render_step();

    // The routines of one slice; public for the tests that drive them.
    void clear_mix_accumulator(uint16_t frames);
    void mix_channel(ChannelRecord channel, uint32_t first_word, uint16_t stride, uint16_t frames);
    void convert_mono(uint32_t destination, uint16_t frames);
    void convert_stereo(uint32_t destination, uint16_t frames);

    // Linear addresses in the DMA buffer.
    uint32_t half_address(uint16_t half) const;
    uint32_t accumulator_address() const;

private:
    void mix_slice(uint32_t destination, uint16_t frames);
    // mix_channel, or for a muted channel its state moved on the same and
    // the middle level added instead of its sound.
    void mix_or_mute(uint16_t c, uint32_t first_word, uint16_t stride, uint16_t frames);
    // Runs the channel k frames on from its position (k <= frames to its
    // boundary), adding into the words from `word`; stores the new position.
    void advance(ChannelRecord& channel, uint32_t word, uint16_t stride, uint32_t k);
    // A loop shorter than one step: every frame wraps inside the loop.
    void play_short_loop(ChannelRecord& channel, uint32_t word, uint16_t stride, uint32_t k);
    void add_constant(uint32_t word, uint16_t stride, uint32_t k, uint8_t value);
    uint32_t volume_row_address(const ChannelRecord& channel) const;

    SoundSystem& sound_;
    std::vector<uint8_t> muted_words_;  // the accumulator under a muted channel, kept across its mixing
};

}  // namespace melovra
