/*
 * Serves the program's BIOS interrupts: each handler picks the service by AH and leaves its answer
 * in the caller's registers. A key travels from the keyboard interrupt, which packs scan code and
 * character into one word and queues it, to int 16h, which hands the words out in order. Teletype
 * text goes to text memory and the host console, from a cursor that a mode set returns to the top
 * left. Waits run on machine time.
 */
#include "platform/bios.h"

#include <array>

#include "platform/bios_requests.h"
#include "platform/cp437.h"
#include "platform/machine.h"

namespace melovra::platform {

namespace {

// Set-1 make codes to the characters int 16h returns with them.
constexpr std::array<uint8_t, 0x3A> ascii_of_scan = [] {
    // Scan codes run along a keyboard row, so one start code places a whole row: 'e', third in the
    // row at 10h, lands in entry 12h. Entries not filled stay 0, and their keys are queued with
    // character 0.
    std::array<uint8_t, 0x3A> t{};
    t[0x01] = 0x1B;
    const char* digits = "1234567890";
    for (int i = 0; i < 10; ++i) t[0x02 + i] = static_cast<uint8_t>(digits[i]);
    const char* row1 = "qwertyuiop";
    for (int i = 0; i < 10; ++i) t[0x10 + i] = static_cast<uint8_t>(row1[i]);
    const char* row2 = "asdfghjkl";
    for (int i = 0; i < 9; ++i) t[0x1E + i] = static_cast<uint8_t>(row2[i]);
    const char* row3 = "zxcvbnm";
    for (int i = 0; i < 7; ++i) t[0x2C + i] = static_cast<uint8_t>(row3[i]);
    t[0x0E] = 0x08;
    t[0x0F] = 0x09;
    t[0x1C] = 0x0D;
    t[0x39] = 0x20;
    return t;
}();

constexpr uint8_t columns = 80, rows = 25;
constexpr uint8_t text_attribute = 0x07;

}  // namespace

void Bios::int10(Registers& r) {
    switch (static_cast<bios::Video>(r.ah())) {
    case bios::Video::set_mode:
        machine_.vga.set_mode(static_cast<uint8_t>(r.al() & 0x7F));
        row_ = column_ = 0;
        break;
    case bios::Video::teletype:
        teletype(r.al());
        break;
    default:
        break;
    }
}

void Bios::teletype(uint8_t c) {
    switch (c) {
    case 0x07:
        return;
    case 0x08:
        if (column_ > 0) --column_;
        machine_.host().console_output("\b");
        return;
    case 0x0A:
        // Line feed keeps the column. On the last row the cursor stays at row 24 and the text
        // moves up instead.
        if (++row_ >= rows) {
            row_ = rows - 1;
            scroll_up();
        }
        machine_.host().console_output("\n");
        return;
    case 0x0D:
        column_ = 0;
        machine_.host().console_output("\r");
        return;
    default:
        break;
    }
    if (machine_.vga.mode() != 0x13) {
        // A cell is two bytes, character then attribute: row 2, column 5 is cell 165, 330 bytes
        // past text_base. Mode 13h has no such cells, so there only the console shows the
        // character.
        const uint32_t cell = Vga::text_base + 2u * (row_ * columns + column_);
        machine_.memory.write8(cell, c);
        machine_.memory.write8(cell + 1, text_attribute);
    }
    machine_.host().console_output(cp437_glyph(c));
    // The cursor wraps as soon as column 79 is written, so a full line followed by CR LF leaves an
    // empty row.
    if (++column_ >= columns) {
        column_ = 0;
        if (++row_ >= rows) {
            row_ = rows - 1;
            scroll_up();
        }
    }
}

void Bios::scroll_up() {
    if (machine_.vga.mode() == 0x13) return;
    Memory& m = machine_.memory;
    // Ascending order matters: each cell is read from the row below before that row is
    // overwritten.
    for (uint32_t i = 0; i < (rows - 1u) * columns; ++i) {
        m.write16(Vga::text_base + 2 * i, m.read16(Vga::text_base + 2 * (i + columns)));
    }
    for (uint32_t i = (rows - 1u) * columns; i < rows * columns; ++i) m.write16(Vga::text_base + 2 * i, 0x0720);
}

Bios::Bios(Machine& machine) : machine_(machine), event_wait_(machine.clock, *this) {}

void Bios::clock_event(uint8_t) {
    machine_.memory.write8(event_wait_flag_, static_cast<uint8_t>(machine_.memory.read8(event_wait_flag_) | 0x80));
}

void Bios::int15(Registers& r) {
    // CX is the high word: CX = 000Fh and DX = 4240h make 1,000,000 microseconds.
    const int64_t micros = (static_cast<int64_t>(r.cx) << 16) | r.dx;
    switch (static_cast<bios::System>(r.ah())) {
    case bios::System::timed_wait:
        machine_.idle(microseconds(micros));
        r.succeed();
        break;
    case bios::System::event_wait:
        if (r.al() == bios::cancel_event) {
            event_wait_.cancel();
            r.succeed();
        } else if (event_wait_.pending()) {
            r.carry = true;  // one event wait at a time
        } else {
            // The flag's address is worked out now, because ES and BX belong to the caller and
            // will have changed when the event runs.
            event_wait_flag_ = linear(r.es, r.bx);
            event_wait_.schedule_in(microseconds(micros));
            r.succeed();
        }
        break;
    default:
        r.carry = true;
        r.set_ah(bios::not_supported);
        break;
    }
}

void Bios::int16(Registers& r) {
    switch (static_cast<bios::Keyboard>(r.ah())) {
    case bios::Keyboard::read_key:
    case bios::Keyboard::read_extended_key:
        // Only keyboard_interrupt() fills the queue, so machine time has to pass here for a key to
        // arrive.
        while (keys_.empty()) {
            machine_.host().key_wait_idle();
            machine_.idle(milliseconds(1));
        }
        r.ax = keys_.front();
        keys_.pop_front();
        break;
    case bios::Keyboard::key_ready:
    case bios::Keyboard::extended_key_ready:
        r.zero = keys_.empty();
        if (!keys_.empty()) r.ax = keys_.front();
        break;
    default:
        break;
    }
}

void Bios::keyboard_interrupt(Registers&) {
    // Read even if the key is then dropped: the controller delivers its next byte only after a
    // read.
    const uint8_t scan = machine_.in8(KeyboardController::data_port);
    // Shift, Ctrl, Alt and Caps Lock change the keyboard state; they are not keys a caller reads.
    const bool modifier = scan == 0x1D || scan == 0x2A || scan == 0x36 || scan == 0x38 || scan == 0x3A;
    if (!modifier && keys_.size() < key_buffer_size) {
        // 'a' (1Eh) is queued as 1E61h. Release codes, 80h and up, match neither range and queue
        // nothing.
        if (scan < ascii_of_scan.size()) keys_.push_back(static_cast<uint16_t>((scan << 8) | ascii_of_scan[scan]));
        else if (scan >= 0x3B && scan <= 0x44) keys_.push_back(static_cast<uint16_t>(scan << 8));  // F1..F10: no character
    }
    machine_.out8(Pic::master_command_port, Pic::eoi);
}

}  // namespace melovra::platform
