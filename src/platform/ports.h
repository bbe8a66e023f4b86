#pragma once
// The ISA port bus: each device answers the ports it registers. A port nobody
// answers reads 0xFF and swallows writes, as an empty ISA slot does.
#include <array>
#include <cstdint>

#include "platform/time.h"

namespace melovra::platform {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
    // Until when reads of `port` give the value the last one gave, whatever
    // else happens meanwhile, and do nothing the last one has not done
    // already: a program polling the port sees nothing new before then. The
    // default promises nothing.
    virtual Nanos steady_until(uint16_t /*port*/) const { return Nanos{}; }
};

class PortBus {
public:
    static constexpr uint8_t unanswered = 0xFF;

    void map(uint16_t first, uint16_t last, PortDevice* device);
    void unmap(uint16_t first, uint16_t last) { map(first, last, nullptr); }

    uint8_t read(uint16_t port) const {
        PortDevice* d = devices_[port];
        return d ? d->read(port) : unanswered;
    }
    void write(uint16_t port, uint8_t value) const {
        if (PortDevice* d = devices_[port]) d->write(port, value);
    }
    Nanos steady_until(uint16_t port) const {
        const PortDevice* d = devices_[port];
        return d ? d->steady_until(port) : Nanos{};
    }

private:
    std::array<PortDevice*, 0x10000> devices_{};
};

}  // namespace melovra::platform
