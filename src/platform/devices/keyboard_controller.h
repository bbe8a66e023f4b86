#pragma once
// The 8042 keyboard controller as the program sees it. Port 60h is a latch:
// every read gives the byte delivered last, the same byte again until the next
// one is delivered, and the next one is delivered only after a read. Each
// delivery raises IRQ 1. Port 64h gives the status and takes the command that
// routes the next 60h write to the output port (the A20 gate, bit 1).
#include <cstdint>
#include <cstddef>
#include <deque>

#include "platform/ports.h"

namespace melovra::platform {

class Pic;

class KeyboardController : public PortDevice {
public:
    static constexpr uint16_t data_port = 0x60;
    static constexpr uint16_t status_port = 0x64;
    static constexpr uint8_t write_output_port = 0xD1;  // command: next 60h write goes to the output port
    // Status bits: 0 output buffer full (a byte waits at 60h), 1 input buffer
    // full (the controller has not yet taken the last write; always clear
    // here, the controller takes every write at once), 2 system flag.
    static constexpr uint8_t status_output_full = 0x01;
    static constexpr uint8_t status_input_full = 0x02;
    static constexpr uint8_t status_system = 0x04;
    static constexpr uint8_t output_port_a20 = 0x02;
    static constexpr uint8_t irq_line = 1;

    explicit KeyboardController(Pic& pic) : pic_(pic) {}

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    // A scan code (set 1) arrives from the keyboard.
    void receive(uint8_t scan_code);

    uint8_t output_port() const { return output_port_; }
    bool a20_enabled() const { return (output_port_ & output_port_a20) != 0; }
    size_t queued() const { return queue_.size(); }

private:
    void deliver_next();

    Pic& pic_;
    std::deque<uint8_t> queue_;
    uint8_t latch_ = 0;
    bool latch_read_ = true;  // nothing unread in the latch
    bool next_write_is_output_port_ = false;
    uint8_t output_port_ = 0xDD;  // A20 gate off, as after reset
};

}  // namespace melovra::platform
