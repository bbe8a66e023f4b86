/*
 * Scan codes wait in a queue and move one at a time into a latch. An arriving code or a read of
 * the data port tries the move, which happens only once the previous byte has been read and raises
 * the interrupt once per byte.
 */
#include "platform/devices/keyboard_controller.h"

#include "platform/devices/pic.h"

namespace melovra::platform {

uint8_t KeyboardController::read(uint16_t port) {
    if (port == data_port) {
        // Copied first, since deliver_next() may put the next byte in the latch.
        const uint8_t value = latch_;
        latch_read_ = true;
        deliver_next();
        return value;
    }
    if (port == status_port) {
        return static_cast<uint8_t>(status_system | (latch_read_ ? 0 : status_output_full));
    }
    return PortBus::unanswered;
}

void KeyboardController::write(uint16_t port, uint8_t value) {
    if (port == status_port) {
        next_write_is_output_port_ = value == write_output_port;
        return;
    }
    if (port == data_port && next_write_is_output_port_) {
        output_port_ = value;
        next_write_is_output_port_ = false;
    }
}

void KeyboardController::receive(uint8_t scan_code) {
    queue_.push_back(scan_code);
    deliver_next();
}

void KeyboardController::deliver_next() {
    if (!latch_read_ || queue_.empty()) return;
    latch_ = queue_.front();
    queue_.pop_front();
    latch_read_ = false;
    pic_.raise(irq_line);
}

}  // namespace melovra::platform
