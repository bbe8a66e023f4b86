#include "output/mixer.h"

#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "output/sound_system.h"

namespace melovra {

namespace {

constexpr uint16_t volume_rows = 65;

// Entry (v, b) = ((b XOR 80h) × v) >> 6: the stored signed byte in unsigned
// offset form, scaled by v/64 towards 0 (not towards the midpoint), so a quiet
// channel lowers the level of the mix as well as its swing.
constexpr std::array<uint8_t, volume_table_size> volume_table = [] {
    std::array<uint8_t, volume_table_size> t{};
    for (uint32_t v = 0; v < volume_rows; ++v) {
        for (uint32_t b = 0; b < 256; ++b) t[v * 256 + b] = static_cast<uint8_t>(((b ^ 0x80) * v) >> 6);
    }
    return t;
}();

}  // namespace

uint8_t mix_shift_for(uint16_t channels_per_side) {
    return channels_per_side <= 1 ? 0 : static_cast<uint8_t>(std::bit_width(static_cast<uint16_t>(channels_per_side - 1)));
}

void Mixer::build_volume_table() {
    sound_.machine.memory.write_block(sound_.arena.volume_table_address, volume_table);
}

void Mixer::reset() {
    frames_per_render_call = 0;
    slice_length = 0;
    frames_done = 0;
    mix_shift = 0;
    fill_pending = 1;
    fill_half = 0;
    fill_position = 0;
}

uint32_t Mixer::open_next_half() {
    const uint32_t closed = half_address(fill_half);
    fill_half ^= 1;
    fill_pending = 1;
    fill_position = 0;
    ++blocks_started;
    return closed;
}

void Mixer::set_up() {
    const uint8_t stereo_shift = sound_.card.stereo_shift;
    mix_shift = mix_shift_for(static_cast<uint16_t>(sound_.arena.channel_count >> stereo_shift));
    accumulator_stride = static_cast<uint16_t>(1u << stereo_shift);
}

uint32_t Mixer::half_address(uint16_t half) const {
    const uint32_t buffer = platform::linear(sound_.driver.dma_buffer.segment, sound_.driver.dma_buffer.offset);
    return buffer + (half ? uint32_t{half_frames} << sound_.card.stereo_shift : 0);
}

uint32_t Mixer::accumulator_address() const { return half_address(0) + accumulator_offset; }

void Mixer::clear_mix_accumulator(uint16_t frames) {
    // Two words per frame whatever the output: the accumulator's stereo layout.
    sound_.machine.memory.fill(accumulator_address(), uint32_t{frames} * 4, 0);
}

namespace {

// Output byte j = accumulator word j >> shift; there is no clipping step, the
// shift was chosen so the sum fits. The byte is the shifted word's low byte
// whatever the word holds.
void shift_out(platform::Memory& memory, uint32_t accumulator, uint32_t destination, uint32_t bytes, uint8_t shift) {
    const uint8_t* words = memory.view(accumulator, bytes * 2).data();
    uint8_t* out = memory.view_mut(destination, bytes).data();
    uint32_t j = 0;
#ifdef __SSE2__
    // Sixteen words in two registers: shifted, cut to their low bytes (so
    // the packing's saturation never acts) and packed into sixteen bytes.
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    for (; j + 16 <= bytes; j += 16) {
        const __m128i* in = reinterpret_cast<const __m128i*>(words + 2 * j);
        const __m128i first = _mm_and_si128(_mm_srl_epi16(_mm_loadu_si128(in), count), low_bytes);
        const __m128i second = _mm_and_si128(_mm_srl_epi16(_mm_loadu_si128(in + 1), count), low_bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(first, second));
    }
#endif
    if (std::endian::native == std::endian::little && shift <= 8) {
        // Four words in one 64-bit register. A shift of at most 8 (32
        // channels a side take 5) moves the low bits of each word's neighbour
        // only into the word's high byte, which the mask drops; the four low
        // bytes are then packed together.
        for (; j + 4 <= bytes; j += 4) {
            uint64_t four;
            std::memcpy(&four, words + 2 * j, sizeof four);
            four = (four >> shift) & 0x00FF'00FF'00FF'00FF;
            four = (four | four >> 8) & 0x0000'FFFF'0000'FFFF;
            const auto packed = static_cast<uint32_t>(four | four >> 16);
            std::memcpy(out + j, &packed, sizeof packed);
        }
    }
    for (; j < bytes; ++j) {
        const auto word = static_cast<uint16_t>(words[2 * j] | (words[2 * j + 1] << 8));
        out[j] = static_cast<uint8_t>(word >> shift);
    }
}

}  // namespace

void Mixer::convert_mono(uint32_t destination, uint16_t frames) {
    shift_out(sound_.machine.memory, accumulator_address(), destination, frames, mix_shift);
}

void Mixer::convert_stereo(uint32_t destination, uint16_t frames) {
    shift_out(sound_.machine.memory, accumulator_address(), destination, uint32_t{frames} * 2, mix_shift);
}

}  // namespace melovra
