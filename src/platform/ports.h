#pragma once
// The ISA port bus: each device answers the ports it registers. A port nobody
// answers reads 0xFF and swallows writes, as an empty ISA slot does.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/time.h"

namespace melovra::platform {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
    // Until when reads of `port` give the bits of `mask` the last one gave,
    // whatever else happens meanwhile, and do nothing the last one has not
    // done already: a program polling the port for those bits sees nothing
    // new before then. The default promises nothing.
    virtual Nanos steady_until(uint16_t /*port*/, uint8_t /*mask*/) const { return Nanos{}; }
};

class PortBus {
public:
    static constexpr uint8_t unanswered = 0xFF;

    void map(uint16_t first, uint16_t last, PortDevice* device);
    void unmap(uint16_t first, uint16_t last) { map(first, last, nullptr); }

    uint8_t read(uint16_t port) const {
        PortDevice* d = device(port);
        return d ? d->read(port) : unanswered;
    }
    void write(uint16_t port, uint8_t value) const {
        if (PortDevice* d = device(port)) d->write(port, value);
    }
    Nanos steady_until(uint16_t port, uint8_t mask) const {
        const PortDevice* d = device(port);
        return d ? d->steady_until(port, mask) : Nanos{};
    }

private:
    // The 64 Ki ports in pages of 256, a page made when a device first maps a
    // port in it: the machine's dozen devices use four pages, and a flat
    // table (512 KiB of pointers) cost every run its clearing.
    static constexpr unsigned page_bits = 8;
    using Page = std::array<PortDevice*, 1u << page_bits>;

    PortDevice* device(uint16_t port) const {
        const Page* page = pages_[port >> page_bits].get();
        return page ? (*page)[port & (page->size() - 1)] : nullptr;
    }

    std::array<std::unique_ptr<Page>, (0x10000 >> page_bits)> pages_;
};

}  // namespace melovra::platform
