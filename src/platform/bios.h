#pragma once
// The PC BIOS services the program calls: video (int 10h: mode set,
// teletype), system (int 15h: timed wait, event wait) and keyboard (int 16h:
// read key), plus the keyboard interrupt handler that fills the key buffer.
#include <cstdint>
#include <cstddef>
#include <deque>
#include <optional>

#include "platform/clock.h"
#include "platform/registers.h"

namespace melovra::platform {

class Machine;

class Bios : Clock::Target {
public:
    static constexpr size_t key_buffer_size = 15;  // the BIOS ring holds 16 words, one kept free

    explicit Bios(Machine& machine);

    void int10(Registers& r);
    void int15(Registers& r);
    void int16(Registers& r);
    void keyboard_interrupt(Registers& r);  // IRQ 1, vector 09h

    // Teletype output of one character at the cursor: CR, LF, BS and BEL act,
    // everything else is drawn. Text mode memory and the host console both
    // receive it.
    void teletype(uint8_t c);

    uint8_t cursor_row() const { return row_; }
    uint8_t cursor_column() const { return column_; }
    size_t buffered_keys() const { return keys_.size(); }

private:
    void scroll_up();
    void clock_event(uint8_t kind) override;

    Machine& machine_;
    uint8_t row_ = 0, column_ = 0;
    std::deque<uint16_t> keys_;  // scan code << 8 | character
    // The event wait (int 15h, 83h): its flag byte is set when the event runs.
    Clock::Event event_wait_;
    uint32_t event_wait_flag_ = 0;
};

}  // namespace melovra::platform
