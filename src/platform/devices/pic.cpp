/*
 * Models two cascaded interrupt controllers. Devices set and clear request bits; acknowledge()
 * turns the best request into a vector and marks its line in service, where it blocks lines of
 * equal or lower priority until the program writes an end of interrupt. The slave's request is not
 * stored in the master but worked out anew at each acknowledge.
 */
#include "platform/devices/pic.h"

#include <bit>

namespace melovra::platform {

std::optional<uint8_t> Pic::Controller::best_request(uint8_t extra_requests) const {
    const unsigned pending = static_cast<uint8_t>((irr | extra_requests) & ~imr);
    if (pending == 0) return std::nullopt;
    const int line = std::countr_zero(pending);
    // Fully nested: blocked by a line of equal or higher priority in service.
    if (isr & ((2u << line) - 1)) return std::nullopt;
    return static_cast<uint8_t>(line);
}

uint8_t Pic::read(uint16_t port) {
    Controller& c = (port & 0x80) ? slave_ : master_;
    if (port & 1) return c.imr;
    return c.read_isr_selected ? c.isr : c.irr;
}

void Pic::write(uint16_t port, uint8_t value) {
    Controller& c = (port & 0x80) ? slave_ : master_;
    if (port & 1) {
        c.imr = value;
        return;
    }
    if (value == eoi) {
        // Clears the highest-priority line in service.
        if (c.isr) c.isr = static_cast<uint8_t>(c.isr & (c.isr - 1));
    } else if ((value & 0x60) == 0x60 && (value & 0x18) == 0) {
        c.isr = static_cast<uint8_t>(c.isr & ~(1u << (value & 7)));  // specific EOI
    } else if (value == read_irr) {
        c.read_isr_selected = false;
    } else if (value == read_isr) {
        c.read_isr_selected = true;
    }
}

void Pic::raise(uint8_t line) {
    if (line < 8) master_.irr = static_cast<uint8_t>(master_.irr | (1u << line));
    else if (line < 16) slave_.irr = static_cast<uint8_t>(slave_.irr | (1u << (line - 8)));
}

void Pic::lower(uint8_t line) {
    if (line < 8) master_.irr = static_cast<uint8_t>(master_.irr & ~(1u << line));
    else if (line < 16) slave_.irr = static_cast<uint8_t>(slave_.irr & ~(1u << (line - 8)));
}

std::optional<uint8_t> Pic::acknowledge() {
    if (!unmasked_request()) return std::nullopt;
    const uint8_t cascade = slave_requesting() ? static_cast<uint8_t>(1u << cascade_line) : 0;
    const auto line = master_.best_request(cascade);
    if (!line) return std::nullopt;
    const uint8_t bit = static_cast<uint8_t>(1u << *line);
    master_.isr = static_cast<uint8_t>(master_.isr | bit);
    if (*line != cascade_line || !cascade) {
        master_.irr = static_cast<uint8_t>(master_.irr & ~bit);
        return static_cast<uint8_t>(master_.vector_base + *line);
    }
    const uint8_t slave_line = *slave_.best_request(0);
    const uint8_t sbit = static_cast<uint8_t>(1u << slave_line);
    slave_.irr = static_cast<uint8_t>(slave_.irr & ~sbit);
    slave_.isr = static_cast<uint8_t>(slave_.isr | sbit);
    return static_cast<uint8_t>(slave_.vector_base + slave_line);
}

}  // namespace melovra::platform
