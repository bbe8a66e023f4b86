// One channel into the mix accumulator: the mixer's hot path.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "music/effects.h"
#include "output/mixer.h"
#include "output/sound_system.h"

namespace melovra {

namespace {


// The accumulator's words are little-endian in the machine's memory; on a
// little-endian host one 16-bit load and store does.
void add_to_word(uint8_t* w, uint8_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t word;
        std::memcpy(&word, w, sizeof word);
        word = static_cast<uint16_t>(word + value);
        std::memcpy(w, &word, sizeof word);
    } else {
        const auto sum = static_cast<uint16_t>((w[0] | (w[1] << 8)) + value);
        w[0] = static_cast<uint8_t>(sum);
        w[1] = static_cast<uint8_t>(sum >> 8);
    }
}

// k frames of a moving channel over a span of sample bytes: `travel` is the
// read position in 1/256 bytes from the span's first byte. The step, the
// stride and the volume row stay constant; the boundary count guarantees the
// span holds every byte read, so there is no end test per frame.
template <uint32_t Stride>
void mix_span(std::span<const uint8_t> sample, const uint8_t* row, uint8_t* words, uint32_t travel, uint16_t step,
              uint32_t k) {
    const uint8_t* bytes = sample.data();
    // Unrolled: the loop's own add, compare and branch are shared by four frames.
#pragma GCC unroll 4
    for (uint8_t* const end = words + 2 * Stride * k; words != end; words += 2 * Stride) {
        travel += step;
        assert((travel >> 8) < sample.size());
        add_to_word(words, row[bytes[travel >> 8]]);
    }
}

// The offset the channel's boundary count runs to, chosen as
// compute_boundary chooses it.
[[maybe_unused]] uint32_t boundary_of(const ChannelRecord& ch) {
    const bool loops = ch.loop_start() != ch.loop_end() && static_cast<int32_t>(ch.position()) < static_cast<int32_t>(ch.loop_end());
    return loops ? ch.loop_end() : ch.sample_end();
}

}  // namespace

uint32_t Mixer::volume_row_address(const ChannelRecord& channel) const {
    return sound_.arena.volume_table_address + 256u * std::min(channel.volume(), max_volume);
}

void Mixer::mix_channel(ChannelRecord channel, uint32_t word, uint16_t stride, uint16_t frames) {
    assert(stride == 1 || stride == 2);
    platform::Memory& memory = sound_.machine.memory;
    uint32_t remaining = frames;
    while (remaining > 0) {
        if (channel.step() == 0) {
            // Halted: the volume-scaled byte the channel rests on, every frame.
            const uint8_t resting = memory.read8(arena_base + channel.position());
            add_constant(word, stride, remaining, memory.read8(volume_row_address(channel) + resting));
            return;
        }
        const int32_t to_boundary = channel.frames_to_boundary();
        if (to_boundary > 0) {
            const uint32_t k = std::min(remaining, static_cast<uint32_t>(to_boundary));
            advance(channel, word, stride, k);
            channel.set_frames_to_boundary(to_boundary - static_cast<int32_t>(k));
            remaining -= k;
            word += 2 * stride * k;
            if (static_cast<uint32_t>(to_boundary) > k) return;  // the slice ended first
        }
        // At the boundary. The part of the step that overshot a loop end is dropped.
        const uint32_t target = channel.boundary_target();
        channel.set_position(target);
        if (target == channel.sample_end()) {
            channel.set_step(0);
            channel.set_note_index(no_note);
            continue;
        }
        channel.set_position_fraction(0);
        channel.compute_boundary();
        if (channel.frames_to_boundary() <= 0 && channel.boundary_target() != channel.sample_end()) {
            // The loop is shorter than one step: every wrap would count no
            // frame again and the slice would never end.
            play_short_loop(channel, word, stride, remaining);
            return;
        }
    }
}

void Mixer::advance(ChannelRecord& channel, uint32_t word, uint16_t stride, uint32_t k) {
    platform::Memory& memory = sound_.machine.memory;
    const uint16_t step = channel.step();
    const uint32_t position = channel.position();
    const uint32_t fraction = channel.position_fraction();
    // k <= 0x1C00 and step < 2^16: the travel fits 32 bits.
    const uint32_t travel = fraction + k * step;
    const uint32_t span_bytes = (travel >> 8) + 1;  // the position's byte to the last one read
    const uint64_t first = uint64_t{arena_base} + position;
    const uint32_t row_address = volume_row_address(channel);
    const auto words = memory.view_mut(word, 2 * stride * k);

    // Offsets come from the tune file: a span that leaves memory (or would
    // wrap the 32-bit address) goes through the bounds-safe accessors, where
    // such bytes read as open bus, instead of the unchecked view.
    const bool in_memory = first + span_bytes <= (uint64_t{1} << 32) &&
                           platform::Memory::contains(static_cast<uint32_t>(first), span_bytes) &&
                           platform::Memory::contains(row_address, 256);
    if (in_memory) {
        // The boundary count keeps the frames inside the sample (or loop):
        // the last byte read is at most the boundary's.
        assert(position + (travel >> 8) <= boundary_of(channel));
        const auto sample = memory.view(static_cast<uint32_t>(first), span_bytes);
        const uint8_t* row = memory.view(row_address, 256).data();
        if (stride == 1) mix_span<1>(sample, row, words.data(), fraction, step, k);
        else mix_span<2>(sample, row, words.data(), fraction, step, k);
    } else {
        uint32_t t = fraction;
        for (uint32_t i = 0; i < k; ++i) {
            t += step;
            const uint8_t b = memory.read8(static_cast<uint32_t>(arena_base + position + (t >> 8)));
            add_to_word(&words[2 * stride * i], memory.read8(row_address + b));
        }
    }
    channel.set_position(position + (travel >> 8));
    channel.set_position_fraction(static_cast<uint8_t>(travel));
}

void Mixer::play_short_loop(ChannelRecord& channel, uint32_t word, uint16_t stride, uint32_t k) {
    platform::Memory& memory = sound_.machine.memory;
    const uint32_t loop_start = channel.loop_start();
    // The loop's length in 1/256 bytes, as compute_boundary measured it: 0 <
    // length < step for a real short loop. Offsets so wild that the count
    // overflowed (length <= 0) leave the channel resting on the loop start.
    const auto length = static_cast<int32_t>((channel.loop_end() << 8) - (loop_start << 8));
    const uint32_t row_address = volume_row_address(channel);
    if (length <= 0) {
        add_constant(word, stride, k, memory.read8(row_address + memory.read8(arena_base + loop_start)));
        return;
    }
    const uint16_t step = channel.step();
    const auto words = memory.view_mut(word, 2 * stride * k);
    uint32_t t = 0;  // from loop_start, where the wrap has just put the position
    for (uint32_t i = 0; i < k; ++i) {
        t = (t + step) % static_cast<uint32_t>(length);
        const uint8_t b = memory.read8(arena_base + loop_start + (t >> 8));
        add_to_word(&words[2 * stride * i], memory.read8(row_address + b));
    }
    channel.set_position(loop_start + (t >> 8));
    channel.set_position_fraction(static_cast<uint8_t>(t));
}

void Mixer::add_constant(uint32_t word, uint16_t stride, uint32_t k, uint8_t value) {
    const auto words = sound_.machine.memory.view_mut(word, 2 * stride * k);
    for (uint32_t i = 0; i < k; ++i) add_to_word(&words[2 * stride * i], value);
}

}  // namespace melovra
