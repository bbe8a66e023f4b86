// The render step: the main program's share of the double buffer.
#include <algorithm>
#include <vector>

#include "output/interrupts_off.h"
#include "output/mixer.h"
#include "output/sound_system.h"

namespace melovra {

void Mixer::render_step() {
    platform::Machine& machine = sound_.machine;
    Sequencer& sequencer = sound_.sequencer;
    const uint8_t stereo_shift = sound_.card.stereo_shift;

    // The fill state is shared with the block-end interrupt, which may switch
    // halves at any service point. Where this call renders and how much room
    // it has is read, and the half's last frames claimed, in one piece.
    uint32_t destination = 0;
    uint16_t budget = 0;
    uint16_t block = 0;
    {
        InterruptsOff hold(machine);
        if (fill_pending == 0) return;
        block = blocks_started;
        destination = half_address(fill_half) + (uint32_t{fill_position} << stereo_shift);
        frames_done = 0;
        budget = frames_per_render_call;
        if (fill_position + frames_per_render_call > half_frames) {
            budget = static_cast<uint16_t>(half_frames - fill_position);
            frames_done = static_cast<uint16_t>(frames_per_render_call - budget);
            fill_pending = 0;  // this call takes the half's last frames
        }
    }
    while (true) {
        slice_length = std::min(budget, sequencer.frames_to_next_tick);
        sequencer.frames_to_next_tick = static_cast<uint16_t>(sequencer.frames_to_next_tick - slice_length);
        frames_done = static_cast<uint16_t>(frames_done + slice_length);
        if (slice_length > 0) {
            mix_slice(destination, slice_length);
            destination += uint32_t{slice_length} << stereo_shift;
        }
        // A slice counts in the half it was rendered into. Once that half has
        // begun to play, the new fill half is left alone (its frame 0 is
        // still to render) and the call ends: nothing is rendered twice or
        // counted in a half it is not in.
        bool switched = false;
        {
            InterruptsOff hold(machine);
            switched = blocks_started != block;
            if (!switched) fill_position = static_cast<uint16_t>(fill_position + slice_length);
        }
        if (sequencer.frames_to_next_tick == 0) {
            sequencer.run_tick();
            sound_.status.record_status_snapshot();
        }
        if (switched) return;
        budget = static_cast<uint16_t>(frames_per_render_call - frames_done);
        if (budget == 0) return;
    }
}

void Mixer::mix_slice(uint32_t destination, uint16_t frames) {
    const uint16_t channels = sound_.arena.channel_count;
    const uint32_t words = accumulator_address();
    clear_mix_accumulator(frames);
    if (sound_.card.stereo_shift == 0) {
        for (uint16_t c = 0; c < channels; ++c) mix_or_mute(c, words, accumulator_stride, frames);
        convert_mono(destination, frames);
        return;
    }
    // In pairs: an odd last channel is not heard.
    for (uint16_t pair = 0; pair < channels / 2; ++pair) {
        mix_or_mute(static_cast<uint16_t>(2 * pair), words, accumulator_stride, frames);
        mix_or_mute(static_cast<uint16_t>(2 * pair + 1), words + 2, accumulator_stride, frames);
    }
    convert_stereo(destination, frames);
}

void Mixer::mix_or_mute(uint16_t c, uint32_t first_word, uint16_t stride, uint16_t frames) {
    if (c >= 32 || (muted_channels >> c & 1u) == 0) {
        mix_channel(sound_.sequencer.channel(c), first_word, stride, frames);
        return;
    }
    constexpr uint8_t middle = 0x80;  // a silent sample at volume 64
    const auto words = sound_.machine.memory.view_mut(first_word, 2u * stride * frames);
    muted_words_.assign(words.begin(), words.end());
    mix_channel(sound_.sequencer.channel(c), first_word, stride, frames);
    std::copy(muted_words_.begin(), muted_words_.end(), words.begin());
    add_constant(first_word, stride, frames, middle);
}

}  // namespace melovra
