/*
 * Models the VGA's registers and turns video memory into frames. Port writes and mode sets only
 * change register state; nothing is drawn until the clock event at each retrace start, which books
 * the next one and then copies mode, palette, border and screen memory into one reused frame for
 * the host. Status reads work from the clock alone, so they need no events.
 */
#include "platform/devices/vga.h"

#include <algorithm>

#include "platform/devices/vga_palette.h"
#include "platform/machine.h"

namespace melovra::platform {

namespace {

constexpr uint8_t graphics_mode = 0x13;
// Miscellaneous output as the BIOS programs it: 400-line sync polarities
// (bit 7 clear, bit 6 set), RAM enabled, colour addressing; text mode 3
// selects the 28 MHz clock (bits 2-3 = 01).
constexpr uint8_t misc_graphics = 0x63;
constexpr uint8_t misc_text = 0x67;
constexpr uint16_t blank_cell = 0x0720;  // space, light grey on black

}  // namespace

Vga::Vga(Machine& machine) : machine_(machine), clock_(machine.clock), retrace_(machine.clock, *this) {
    // Frame 0's retrace starts at dot 412 × 800 = 329600, about 13.09 ms after power-on.
    retrace_.schedule(retrace_start(0));
}

void Vga::clock_event(uint8_t) { retrace_started(); }

void Vga::set_mode(uint8_t mode) {
    mode_ = mode;
    misc_output_ = mode == graphics_mode ? misc_graphics : misc_text;
    // Only the overscan register affects what is shown here; the others are
    // kept as written.
    attribute_.fill(0);
    // Register 0 selected with bit 5 set, so the display is on at once; with bit 5 clear every
    // captured frame would be blank.
    attribute_index_ = palette_address_source;
    attribute_expects_data_ = false;
    dac_index_ = 0;
    dac_component_ = 0;
    dac_reading_ = false;
    if (mode == graphics_mode) {
        dac_ = default_vga_palette();
        machine_.memory.fill(graphics_base, VideoFrame::width * VideoFrame::height, 0);
    } else {
        // Text mode keeps the DAC: the hosts show text in the 16 fixed text
        // colours the mode's attribute tables select.
        for (uint32_t i = 0; i < VideoFrame::text_columns * VideoFrame::text_rows; ++i)
            machine_.memory.write16(text_base + 2 * i, blank_cell);
    }
}

uint8_t Vga::status_from_beam() const {
    const int64_t dot = dot_at(clock_.now());
    const int64_t line = dot % dots_per_frame / dots_per_line;
    const int64_t column = dot % dots_per_line;
    status_ = 0;
    if (line >= retrace_first_line && line < retrace_first_line + retrace_lines) status_ |= status_vertical_retrace;
    if (line >= shown_lines || column >= shown_dots) status_ |= status_display_disabled;
    status_until_ = time_of_dot(dot - column + (column < shown_dots ? shown_dots : dots_per_line));
    return status_;
}

Nanos Vga::steady_until(uint16_t port, uint8_t mask) const {
    if (port != input_status_port) return Nanos{};
    if ((mask & status_vertical_retrace) == 0 || (mask & status_display_disabled) != 0) {
        input_status();  // brings the value and its end up to now
        return status_until_;
    }
    const Nanos now = clock_.now();
    const auto n = static_cast<uint64_t>(dot_at(now) / dots_per_frame);
    if (now < retrace_start(n)) return retrace_start(n);
    if (now < retrace_end(n)) return retrace_end(n);
    return retrace_start(n + 1);
}

uint8_t Vga::read(uint16_t port) {
    switch (port) {
    case input_status_port:
        attribute_expects_data_ = false;
        return input_status();
    case attribute_port:
        return attribute_index_;
    case attribute_read_port: {
        const uint8_t index = attribute_index_ & attribute_index_mask;
        return index < attribute_registers ? attribute_[index] : 0;
    }
    case misc_read_port:
        return misc_output_;
    case dac_read_index_port:
        return dac_reading_ ? 0x03 : 0x00;
    case dac_write_index_port:
        return dac_index_;
    case dac_data_port:
        return read_dac();
    default:
        return PortBus::unanswered;
    }
}

void Vga::write(uint16_t port, uint8_t value) {
    switch (port) {
    case attribute_port:
        write_attribute(value);
        break;
    case misc_write_port:
        misc_output_ = value;
        break;
    case dac_read_index_port:
    case dac_write_index_port:
        // Both ports load the one index and restart at red, dropping a half-written colour. The
        // flag only affects the state read at 3C7h; the data port works either way.
        dac_reading_ = port == dac_read_index_port;
        dac_index_ = value;
        dac_component_ = 0;
        break;
    case dac_data_port:
        write_dac(value);
        break;
    default:
        break;
    }
}

// Writing 31h then 05h selects register 11h with the display on and sets the border to 5. Data for
// indexes 15h to 1Fh is dropped, yet the flip-flop still turns, so index and data stay in step.
void Vga::write_attribute(uint8_t value) {
    const uint8_t index = attribute_index_ & attribute_index_mask;
    if (!attribute_expects_data_) {
        attribute_index_ = value & (attribute_index_mask | palette_address_source);
    } else if (index < attribute_registers) {
        attribute_[index] = value;
    }
    attribute_expects_data_ = !attribute_expects_data_;
}

void Vga::write_dac(uint8_t value) {
    dac_latch_[dac_component_] = value & 0x3F;
    if (++dac_component_ < 3) return;
    for (uint32_t c = 0; c < 3; ++c) dac_[3u * dac_index_ + c] = dac_latch_[c];
    dac_component_ = 0;
    ++dac_index_;  // wraps from 255 to 0
}

// Shares the component counter with write_dac, so mixing reads and writes within one colour moves
// both along.
uint8_t Vga::read_dac() {
    const uint8_t value = dac_[3u * dac_index_ + dac_component_];
    if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_index_;
    }
    return value;
}

void Vga::retrace_started() {
    const uint64_t number = next_frame_++;
    // Computed from the frame number, not added to the last start, so rounding never builds up.
    // Numbers advance even when the host wants no frame.
    retrace_.schedule(retrace_start(next_frame_));
    if (!machine_.host().wants_video_frames()) return;
    if (!frame_) frame_.emplace();
    frame_->number = number;
    capture_frame(*frame_);
    machine_.host().video_frame(*frame_);
}

// Video memory lies well inside the machine's memory, so each frame copies it
// in one block.
template <size_t N>
void Vga::copy_from_memory(uint32_t from, std::array<uint8_t, N>& to) const {
    static_assert(Memory::contains(text_base, N) && Memory::contains(graphics_base, N));
    const auto bytes = machine_.memory.view(from, N);
    std::copy(bytes.begin(), bytes.end(), to.begin());
}

void Vga::capture_frame(VideoFrame& frame) const {
    frame.mode = mode_;
    frame.palette = dac_;
    frame.border = border();
    // Both pixels and text are written in every case because the frame is reused; otherwise old
    // cells would survive a change to graphics.
    const bool graphics = mode_ == graphics_mode;
    if (graphics && display_enabled()) {
        copy_from_memory(graphics_base, frame.pixels);
    } else {
        // Text frames carry no pixels; a blanked screen shows the border.
        frame.pixels.fill(graphics ? frame.border : 0);
    }
    if (!graphics && display_enabled()) {
        copy_from_memory(text_base, frame.text);
    } else {
        frame.text.fill(0);
    }
}

}  // namespace melovra::platform
