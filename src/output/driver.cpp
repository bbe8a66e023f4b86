#include "output/driver.h"

#include <algorithm>
#include <string>

#include "data/program_calls.h"
#include "output/card_registers.h"
#include "output/interrupts_off.h"
#include "output/sound_system.h"
#include "platform/bios_requests.h"
#include "platform/devices/dma.h"
#include "platform/devices/pic.h"
#include "platform/dos_requests.h"

namespace melovra {

namespace {

using platform::Registers;
using platform::Pic;
using card::Dsp;

// 8237 mode: single transfer, address increment, no auto-initialisation,
// read transfer (memory to card); the channel goes in bits 0-1.
constexpr uint8_t single_cycle_read = 0x48;

constexpr uint8_t box_rule = 0xC4;  // code page 437 horizontal line
constexpr size_t box_width = 40;

}  // namespace

platform::FarPtr place_dma_buffer(uint16_t block) {
    if ((block & 0x0FFF) == 0) return {block, dma_buffer_offset};
    return {static_cast<uint16_t>(block + 0x1000 - (block & 0x0F00)), dma_buffer_offset};
}

CardRate card_rate(uint16_t wanted_rate, uint8_t stereo_shift) {
    // q must lie in 1..255, which the wanted rates of this program (a few
    // kHz to 44 kHz, times the output channels) always give. Others are held
    // to the nearest rate the card has.
    const uint32_t bytes_per_second = std::max<uint32_t>(uint32_t{wanted_rate} << stereo_shift, 1);
    const uint32_t q = std::clamp<uint32_t>(1'000'000 / bytes_per_second, 1, 255);
    return CardRate{.dsp_time_constant = static_cast<uint16_t>(256 - q),
                    .output_rate = static_cast<uint16_t>((1'000'000 / q) >> stereo_shift)};
}

uint16_t Driver::port(uint16_t offset) const { return static_cast<uint16_t>(sound_.card.sb_base_port + offset); }

uint8_t Driver::irq_vector() const {
    const uint16_t n = sound_.card.irq_number;
    return static_cast<uint8_t>(n < 8 ? 0x08 + n : 0x70 + (n - 8));
}

// --- start ---------------------------------------------------------------------

void Driver::start_playback() {
    if (sound_.card.sb_base_port == 0) return;
    platform::Machine& machine = sound_.machine;
    reset_sound_state();
    allocate_dma_block();
    dma_buffer = place_dma_buffer(dma_block_segment);
    // Both halves silent: the first block plays 80h bytes while half 1 is rendered.
    machine.memory.fill(platform::linear(dma_buffer.segment, dma_buffer.offset), accumulator_offset, 0x80);
    sound_.arena.read_channel_count(machine.memory);
    compute_rate();
    Mixer& mixer = sound_.mixer;
    mixer.frames_per_render_call = render_calls_per_second == 0 ? half_frames
                                                                : static_cast<uint16_t>(output_rate / render_calls_per_second);
    mixer.set_up();
    lay_out_arena();
    mixer.build_volume_table();
    install_handler();
    sound_.sequencer.start_first_row();
    sound_.status.record_status_snapshot();
    reset_dsp(false);
    unmask_line();
    dsp_write(card::byte(Dsp::time_constant));
    dsp_write(static_cast<uint8_t>(dsp_time_constant));
    dsp_write(card::byte(Dsp::speaker_on));
    if (sound_.card.stereo_shift != 0) switch_to_stereo();
    start_next_block();
}

void Driver::allocate_dma_block() {
    Registers r = dos::allocate(dma_block_paragraphs);
    sound_.machine.int21(r);
    if (r.carry) fail({"Couldn't allocate enough memory", "for the DMA buffer. Please consult", "the dox."}, 2);
    dma_block_segment = r.ax;
}

void Driver::compute_rate() {
    const CardRate rate = card_rate(output_rate, sound_.card.stereo_shift);
    dsp_time_constant = rate.dsp_time_constant;
    output_rate = rate.output_rate;
}

// The arena after the tune image, with the sequencer's defaults between its
// steps: channel records (zeroed, with speed 6 and tempo 125 at the rate just
// obtained), then the volume table and the status history.
void Driver::lay_out_arena() {
    sound_.arena.place_channel_records(sound_.machine.memory);
    sound_.sequencer.prepare_start(output_rate);
    sound_.arena.place_tables();
}

void Driver::install_handler() {
    platform::Machine& machine = sound_.machine;
    InterruptsOff hold(machine);
    Registers get = dos::get_vector(irq_vector());
    machine.int21(get);
    saved_irq_vector = {get.es, get.bx};
    handler_ = machine.install_code([this](Registers&) { block_end_handler(); });
    Registers set = dos::set_vector(irq_vector(), handler_.address());
    machine.int21(set);
}

void Driver::reset_dsp(bool interrupts_held) {
    platform::Machine& machine = sound_.machine;
    const auto pause = [&] {
        if (interrupts_held) {
            // The BIOS wait would take interrupts; 40 port reads of 1 us
            // each pass the same time.
            for (int i = 0; i < 40; ++i) machine.in8(port(card::dsp_reset_port));
            return;
        }
        Registers r = bios::timed_wait(40);  // microseconds
        machine.interrupt(bios::system, r);
    };
    machine.out8(port(card::dsp_reset_port), 1);
    pause();
    machine.out8(port(card::dsp_reset_port), 0);
    pause();
}

void Driver::dsp_write(uint8_t value) {
    platform::Machine& machine = sound_.machine;
    const platform::Nanos give_up = machine.clock.now() + dsp_write_limit;
    while ((machine.in8(port(card::dsp_write_port)) & card::status_bit) && machine.clock.now() < give_up) {}
    machine.out8(port(card::dsp_write_port), value);
}

// --- interrupt controller ------------------------------------------------------
// Only the card's own bit changes: the shell masks the keyboard line at
// start-up and that bit must survive every tune switch.

void Driver::unmask_line() {
    platform::Machine& machine = sound_.machine;
    const uint16_t n = sound_.card.irq_number;
    const uint16_t mask_port = n < 8 ? Pic::master_mask_port : Pic::slave_mask_port;
    const auto bit = static_cast<uint8_t>(1u << (n & 7));
    machine.out8(mask_port, static_cast<uint8_t>(machine.in8(mask_port) & ~bit));
}

void Driver::mask_line() {
    platform::Machine& machine = sound_.machine;
    const uint16_t n = sound_.card.irq_number;
    // Line 2 is the master's cascade input: masking it would cut off lines
    // 8-15 (the slave's timer and disk lines among them). The card on line 2
    // is silenced by its DSP reset instead.
    if (n == Pic::cascade_line) return;
    const uint16_t mask_port = n < 8 ? Pic::master_mask_port : Pic::slave_mask_port;
    const auto bit = static_cast<uint8_t>(1u << (n & 7));
    machine.out8(mask_port, static_cast<uint8_t>(machine.in8(mask_port) | bit));
}

void Driver::end_of_interrupt() {
    platform::Machine& machine = sound_.machine;
    if (sound_.card.irq_number >= 8) machine.out8(Pic::slave_command_port, Pic::eoi);
    machine.out8(Pic::master_command_port, Pic::eoi);
}

// --- Pro mixer -------------------------------------------------------------------

void Driver::switch_to_stereo() {
    platform::Machine& machine = sound_.machine;
    machine.out8(port(card::mixer_index_port), card::mixer_output_control);
    const uint8_t value = machine.in8(port(card::mixer_data_port));
    saved_output_control_ = value;
    output_control_saved_ = true;
    machine.out8(port(card::mixer_index_port), card::mixer_output_control);
    machine.out8(port(card::mixer_data_port), value | card::output_stereo | card::output_filter_bypass);
}

void Driver::restore_output_control() {
    if (!output_control_saved_) return;
    platform::Machine& machine = sound_.machine;
    constexpr uint8_t ours = card::output_stereo | card::output_filter_bypass;
    machine.out8(port(card::mixer_index_port), card::mixer_output_control);
    const uint8_t now = machine.in8(port(card::mixer_data_port));
    machine.out8(port(card::mixer_index_port), card::mixer_output_control);
    machine.out8(port(card::mixer_data_port), static_cast<uint8_t>((now & ~ours) | (saved_output_control_ & ours)));
    output_control_saved_ = false;
}

// --- blocks ------------------------------------------------------------------------

void Driver::start_next_block() {
    Mixer& mixer = sound_.mixer;
    const uint32_t playing = mixer.open_next_half();
    sound_.status.snapshot_count[mixer.fill_half] = 0;
    sound_.status.record_status_snapshot();
    program_block(playing, static_cast<uint16_t>(half_frames << sound_.card.stereo_shift));
}

void Driver::program_block(uint32_t address, uint16_t length) {
    platform::Machine& machine = sound_.machine;
    const auto c = static_cast<uint8_t>(sound_.card.dma_channel & 3);
    const auto n = static_cast<uint16_t>(length - 1);
    machine.out8(platform::Dma::single_mask_port, platform::Dma::mask_set | c);
    machine.out8(platform::Dma::clear_flip_flop_port, 0x00);
    machine.out8(platform::Dma::mode_port, single_cycle_read | c);
    machine.out8(platform::Dma::address_port(c), static_cast<uint8_t>(address));
    machine.out8(platform::Dma::address_port(c), static_cast<uint8_t>(address >> 8));
    machine.out8(platform::Dma::page_ports[c], static_cast<uint8_t>(address >> 16));
    machine.out8(platform::Dma::count_port(c), static_cast<uint8_t>(n));
    machine.out8(platform::Dma::count_port(c), static_cast<uint8_t>(n >> 8));
    machine.out8(platform::Dma::single_mask_port, c);
    dsp_write(card::byte(Dsp::high_speed_block_size));
    dsp_write(static_cast<uint8_t>(n));
    dsp_write(static_cast<uint8_t>(n >> 8));
    dsp_write(card::byte(Dsp::high_speed_output));
}

// Entered with interrupts off; hands the rendered half to the card, opens
// the other one and does nothing else.
void Driver::block_end_handler() {
    sound_.machine.in8(port(card::dsp_status_port));  // acknowledges the DSP
    start_next_block();
    end_of_interrupt();
}

// --- stop ------------------------------------------------------------------------

void Driver::stop_playback() {
    if (sound_.card.sb_base_port == 0) return;
    platform::Machine& machine = sound_.machine;
    {
        InterruptsOff hold(machine);
        mask_line();
        dsp_write(card::byte(Dsp::halt));
        // A high-speed block ignores the halt and would play on from a buffer
        // that is about to be freed: the DMA channel is masked and the DSP
        // reset, so nothing plays past this point.
        machine.out8(platform::Dma::single_mask_port,
                     static_cast<uint8_t>(platform::Dma::mask_set | (sound_.card.dma_channel & 3)));
        reset_dsp(true);
        restore_vector();
        dsp_write(card::byte(Dsp::speaker_off));
        restore_output_control();
    }
    reset_sound_state();
    free_dma_block();
}

void Driver::restore_vector() {
    Registers r = dos::set_vector(irq_vector(), saved_irq_vector);
    sound_.machine.int21(r);
    handler_ = {};
}

void Driver::free_dma_block() {
    Registers r = dos::free(dma_block_segment);
    sound_.machine.int21(r);
    if (r.carry) fail({"Failed to de-allocate DMA buffer", "memory."}, 1);
}

void Driver::reset_sound_state() {
    sound_.mixer.reset();
    sound_.sequencer.reset_position();
    sound_.arena.reset_layout();
    dsp_time_constant = 0;
    sound_.card.dma_channel = 1;
    sound_.status.audible_samples.fill(0);
    sound_.status.audible_notes.fill(no_note);
}

// --- messages ----------------------------------------------------------------------

void Driver::fail(std::initializer_list<std::string_view> lines, uint8_t exit_code) {
    platform::Machine& machine = sound_.machine;
    bios_set_mode(machine, 0x03);
    // A box 40 columns wide ruled with the horizontal line; CR LF between
    // lines and nothing after the last.
    const std::string rule = " " + std::string(box_width - 2, static_cast<char>(box_rule)) + " ";
    std::string text = rule;
    for (const std::string_view line : lines) {
        std::string row = "  " + std::string(line);
        row.resize(std::max(box_width, row.size()), ' ');
        text += "\r\n" + row;
    }
    text += "\r\n" + rule;
    dos_print(machine, text);
    dos_exit(machine, exit_code);
}

}  // namespace melovra
