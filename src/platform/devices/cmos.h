#pragma once
// The CMOS RTC's index port 70h, whose bit 7 masks the non-maskable interrupt,
// and data port 71h over its 128 bytes. The clock itself is not modelled.
#include <array>
#include <cstdint>

#include "platform/ports.h"

namespace melovra::platform {

class Cmos : public PortDevice {
public:
    static constexpr uint16_t index_port = 0x70;
    static constexpr uint16_t data_port = 0x71;
    static constexpr uint8_t nmi_disable = 0x80;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    bool nmi_masked() const { return (index_ & nmi_disable) != 0; }

private:
    uint8_t index_ = 0x0D;  // as the BIOS leaves it; NMI enabled
    std::array<uint8_t, 128> ram_{};
};

}  // namespace melovra::platform
