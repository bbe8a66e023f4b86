#pragma once
// The VGA as the program uses it: BIOS modes 13h (320×200, 256 colours, frame
// buffer at A0000h) and 3 (80×25 text at B8000h), the DAC, the input status
// register with the retrace bits, the miscellaneous output register and the
// attribute controller's overscan (border) register.
//
// Ports:
//   3C0h  attribute controller: index and data through one flip-flop; read
//         gives the index byte (bit 5 = palette address source)
//   3C1h  attribute controller data read
//   3C2h  miscellaneous output write         3CCh  miscellaneous output read
//   3C7h  DAC read index write, DAC state read (0 = writing, 3 = reading)
//   3C8h  DAC write index                    3C9h  DAC data, 6-bit, R G B
//   3DAh  input status 1: bit 3 vertical retrace, bit 0 display disabled;
//         reading it resets the attribute flip-flop to "index"
//
// Timing: one frame of the 400-line modes, 25.175 MHz dot clock, 800 dots a
// line, 449 lines a frame = 70.086 Hz. Text mode 3 runs 900 dots a line on a
// 28.322 MHz clock, which gives the same frame to 0.001 Hz, so both modes use
// this one timing. The status bits are computed from the clock when read; the
// only scheduled event is the retrace start, where the finished frame goes to
// the host.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/video_frame.h"

namespace melovra::platform {

class Machine;

class Vga : public PortDevice, Clock::Target {
public:
    static constexpr uint32_t graphics_base = 0xA0000;
    static constexpr uint32_t text_base = 0xB8000;

    static constexpr uint16_t attribute_port = 0x3C0;
    static constexpr uint16_t attribute_read_port = 0x3C1;
    static constexpr uint16_t misc_write_port = 0x3C2;
    static constexpr uint16_t dac_read_index_port = 0x3C7;
    static constexpr uint16_t dac_write_index_port = 0x3C8;
    static constexpr uint16_t dac_data_port = 0x3C9;
    static constexpr uint16_t misc_read_port = 0x3CC;
    static constexpr uint16_t input_status_port = 0x3DA;

    // Input status 1 bits.
    static constexpr uint8_t status_display_disabled = 0x01;
    static constexpr uint8_t status_vertical_retrace = 0x08;

    // Attribute controller: index byte bits 0-4 select the register, bit 5 is
    // the palette address source (clear: the CPU owns the palette registers
    // and the screen is blanked). Register 11h is the overscan colour.
    static constexpr uint8_t attribute_index_mask = 0x1F;
    static constexpr uint8_t palette_address_source = 0x20;
    static constexpr uint8_t overscan_register = 0x11;
    static constexpr uint8_t attribute_registers = 0x15;

    // Frame timing in dots of the 25.175 MHz clock.
    static constexpr int64_t dots_per_line = 800;
    static constexpr int64_t shown_dots = 640;
    static constexpr int64_t lines_per_frame = 449;
    static constexpr int64_t shown_lines = 400;
    static constexpr int64_t dots_per_frame = dots_per_line * lines_per_frame;
    // The retrace bit is set for 14 lines (0.445 ms) from line 412, inside the
    // vertical blanking after the 400 shown lines.
    static constexpr int64_t retrace_first_line = 412;
    static constexpr int64_t retrace_lines = 14;

    // Virtual time of dot `d` counted from power-on (rounded up, so that the
    // clock read at that time is at dot d), and the dot at time `t`.
    // 25.175 MHz = 1007 × 25 kHz: one dot is 40000/1007 ns.
    static constexpr Nanos time_of_dot(int64_t d) { return Nanos{(d * 40000 + 1006) / 1007}; }
    static constexpr int64_t dot_at(Nanos t) { return t.count * 1007 / 40000; }
    // Start of the vertical retrace of frame n (frame 0 is the first after
    // power-on; the beam starts at the top of the shown area).
    static constexpr Nanos retrace_start(uint64_t n) {
        return time_of_dot(static_cast<int64_t>(n) * dots_per_frame + retrace_first_line * dots_per_line);
    }
    // Its end: the first line after the retrace's.
    static constexpr Nanos retrace_end(uint64_t n) {
        return time_of_dot(static_cast<int64_t>(n) * dots_per_frame + (retrace_first_line + retrace_lines) * dots_per_line);
    }

    explicit Vga(Machine& machine);
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    // The input status holds until the beam next reaches the end of a line's
    // shown part or the end of a line; its retrace bit alone, until the
    // retrace next starts or ends.
    Nanos steady_until(uint16_t port, uint8_t mask) const override;

    // Mode set as the video BIOS does it: registers programmed from its
    // tables (default palette for 13h, border 0, display on), screen cleared.
    void set_mode(uint8_t mode);
    uint8_t mode() const { return mode_; }

    // Polling loops read the status every microsecond, and it changes only
    // where a line's shown part ends and where the next line starts: a read
    // before `status_until_` gives the value last computed.
    uint8_t input_status() const { return clock_.now() < status_until_ ? status_ : status_from_beam(); }
    const std::array<uint8_t, 768>& dac() const { return dac_; }
    uint8_t border() const { return attribute_[overscan_register]; }
    bool display_enabled() const { return (attribute_index_ & palette_address_source) != 0; }
    uint8_t misc_output() const { return misc_output_; }

private:
    void write_attribute(uint8_t value);
    void write_dac(uint8_t value);
    uint8_t read_dac();
    uint8_t status_from_beam() const;
    void clock_event(uint8_t kind) override;
    void retrace_started();
    void capture_frame(VideoFrame& frame) const;
    template <size_t N>
    void copy_from_memory(uint32_t from, std::array<uint8_t, N>& to) const;

    Machine& machine_;
    const Clock& clock_;
    uint8_t mode_ = 0x03;
    uint8_t misc_output_ = 0x67;

    // DAC: one address register shared by reading and writing; a write is
    // latched until its blue component arrives, then the entry changes at once.
    std::array<uint8_t, 768> dac_{};
    uint8_t dac_index_ = 0;
    uint8_t dac_component_ = 0;
    bool dac_reading_ = false;
    std::array<uint8_t, 3> dac_latch_{};

    std::array<uint8_t, attribute_registers> attribute_{};
    uint8_t attribute_index_ = palette_address_source;
    bool attribute_expects_data_ = false;  // the flip-flop

    mutable uint8_t status_ = 0;
    mutable Nanos status_until_{};

    uint64_t next_frame_ = 0;
    // Made at the first frame a host wants: a machine that shows nothing (an
    // offline render, a tool) never clears its 69 KB.
    std::optional<VideoFrame> frame_;
    Clock::Event retrace_;
};

}  // namespace melovra::platform
