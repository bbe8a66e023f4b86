#pragma once
// The PC/AT pair of 8259A interrupt controllers: the master at 20h/21h serves
// lines 0..7 at vectors 08h..0Fh, the slave at A0h/A1h lines 8..15 at vectors
// 70h..77h and is cascaded into the master's line 2. Both are initialised as
// the BIOS leaves them (edge triggered, fully nested, non-specific EOI), so
// only masks, EOI and the IRR/ISR reads are modelled.
#include <cstdint>
#include <optional>

#include "platform/ports.h"

namespace melovra::platform {

class Pic : public PortDevice {
public:
    static constexpr uint16_t master_command_port = 0x20;
    static constexpr uint16_t master_mask_port = 0x21;
    static constexpr uint16_t slave_command_port = 0xA0;
    static constexpr uint16_t slave_mask_port = 0xA1;
    static constexpr uint8_t eoi = 0x20;        // OCW2 non-specific end of interrupt
    static constexpr uint8_t read_irr = 0x0A;   // OCW3
    static constexpr uint8_t read_isr = 0x0B;   // OCW3
    static constexpr uint8_t cascade_line = 2;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    // A device's interrupt line goes high (edge) or low. Lines 0..15.
    void raise(uint8_t line);
    void lower(uint8_t line);

    // The CPU's interrupt acknowledge: the vector of the highest-priority
    // request that is unmasked and not blocked by one in service, which moves
    // from request to in-service; nothing when no request may be delivered.
    std::optional<uint8_t> acknowledge();
    // Whether some line requests and is unmasked: the question at every
    // service point, where the answer is nearly always no (nothing requested,
    // or only masked lines such as a key while IRQ 1 is masked).
    bool unmasked_request() const { return ((master_.irr & ~master_.imr) | (slave_.irr & ~slave_.imr)) != 0; }

    uint8_t master_mask() const { return master_.imr; }
    uint8_t slave_mask() const { return slave_.imr; }
    uint8_t master_in_service() const { return master_.isr; }
    uint8_t slave_in_service() const { return slave_.isr; }

private:
    struct Controller {
        uint8_t imr = 0xFF;
        uint8_t irr = 0;
        uint8_t isr = 0;
        bool read_isr_selected = false;
        uint8_t vector_base = 0;
        // Highest-priority requested and unmasked line that is not blocked by a
        // line of equal or higher priority in service.
        std::optional<uint8_t> best_request(uint8_t extra_requests) const;
    };
    Controller master_{.imr = 0xB8, .vector_base = 0x08};  // timer, keyboard, cascade, floppy enabled
    Controller slave_{.imr = 0xFF, .vector_base = 0x70};

    bool slave_requesting() const { return slave_.best_request(0).has_value(); }
};

}  // namespace melovra::platform
