#pragma once
// The Sound Blaster output driver: the DMA double buffer, the block-end
// interrupt, start and stop.
//
// The DMA block (0x222E paragraphs from DOS) holds the DMA buffer placed so
// that the two halves and the mix accumulator, 0xE000 bytes, share one 64 KiB
// page, which the 8237 cannot cross:
//   buffer + 0                    half 0, 0x1C00 frames
//   buffer + (0x1C00 << stereo)   half 1
//   buffer + 0x7000               mix accumulator, 0x7000 bytes
// Each block plays one half by single-cycle high-speed 8-bit DMA; its end
// interrupt starts the next block on the half render_step has been filling
// and opens the other half for filling.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/machine.h"
#include "platform/registers.h"
#include "platform/time.h"

namespace melovra {

struct SoundSystem;

inline constexpr uint16_t dma_block_paragraphs = 0x222E;  // 140,000 bytes
inline constexpr uint16_t dma_buffer_offset = 0x20;

// Where the DMA buffer starts in a block at paragraph `block`: 0x20 bytes
// into the block if it begins on a 64 KiB boundary, else 0x20 bytes into
// the paragraph block + 0x1000 - (block AND 0F00h), the next 64 KiB boundary
// plus (block AND 00FFh) paragraphs.
platform::FarPtr place_dma_buffer(uint16_t block);

// What the card's rate divider makes of a wanted rate: 1 MHz / q bytes a
// second for a whole q in 1..255 (the time constant is 256 - q), and the
// frames a second that plays with 1 << stereo_shift bytes a frame.
struct CardRate {
    uint16_t dsp_time_constant = 0;
    uint16_t output_rate = 0;
};
CardRate card_rate(uint16_t wanted_rate, uint8_t stereo_shift);

struct Driver {
    explicit Driver(SoundSystem& sound) : sound_(sound) {}

    // A DSP that stays busy must not hang the program; the real card answers
    // within microseconds.
    static constexpr platform::Nanos dsp_write_limit = platform::milliseconds(10);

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
    void program_block(uint32_t address, uint16_t length);
    void block_end_handler();

private:
    // The PC/AT vector of irq_number: 8 + n for lines 0-7, 70h + n - 8 above.
    uint8_t irq_vector() const;
    void allocate_dma_block();
    void free_dma_block();
    void compute_rate();
    void lay_out_arena();
    void install_handler();
    void restore_vector();
    void reset_dsp(bool interrupts_held);
    void dsp_write(uint8_t value);
    void unmask_line();
    void mask_line();
    void end_of_interrupt();
    void switch_to_stereo();
    void restore_output_control();
    // Text mode 3, the box of these lines, DOS exit with the code.
    [[noreturn]] void fail(std::initializer_list<std::string_view> lines, uint8_t exit_code);

    uint16_t port(uint16_t offset) const;

    SoundSystem& sound_;
    platform::Machine::Code handler_;
    // The Pro's output-control register as start_playback found it.
    uint8_t saved_output_control_ = 0;
    bool output_control_saved_ = false;
};

}  // namespace melovra
