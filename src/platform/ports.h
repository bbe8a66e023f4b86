#pragma once
// The ISA port bus: each device answers the ports it registers. A port nobody
// answers reads 0xFF and swallows writes, as an empty ISA slot does; the bus
// notes each such port once, unless it is one we leave unanswered on purpose
// (ignored_ports), so a test can tell a device that was forgotten from an
// empty slot the program merely looks at.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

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

// Ports the program touches that no device of this machine answers, on
// purpose: what the real hardware does there changes nothing the program
// sees or hears.
struct IgnoredPorts {
    uint16_t first, last;
    std::string_view reason;
};
std::span<const IgnoredPorts> ignored_ports();

class PortBus {
public:
    static constexpr uint8_t unanswered = 0xFF;

    // Maps for as long as the bus lives (the machine's own devices).
    void map(uint16_t first, uint16_t last, PortDevice* device);

    // A mapping that ends with its owner: the ports answer nothing again
    // when it goes (a card taken out of the machine).
    class Mapping {
    public:
        Mapping(PortBus& bus, uint16_t first, uint16_t last, PortDevice& device);
        ~Mapping();
        Mapping(Mapping&& other) noexcept;
        Mapping(const Mapping&) = delete;
        Mapping& operator=(const Mapping&) = delete;
        Mapping& operator=(Mapping&&) = delete;

    private:
        PortBus* bus_;
        uint16_t first_, last_;
    };

    uint8_t read(uint16_t port) const {
        PortDevice* d = device(port);
        if (d) return d->read(port);
        note_unanswered(port);
        return unanswered;
    }
    void write(uint16_t port, uint8_t value) const {
        if (PortDevice* d = device(port)) {
            d->write(port, value);
        } else {
            note_unanswered(port);
        }
    }
    Nanos steady_until(uint16_t port, uint8_t mask) const {
        const PortDevice* d = device(port);
        return d ? d->steady_until(port, mask) : Nanos{};
    }

    // The ports read or written that no device answered and that are not
    // ignored on purpose, each once, in the order first touched.
    const std::vector<uint16_t>& unanswered_ports() const { return unanswered_log_; }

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
    void note_unanswered(uint16_t port) const;

    std::array<std::unique_ptr<Page>, (0x10000 >> page_bits)> pages_;
    // The bus is const to its readers; noting what it could not answer is
    // not a change they see.
    mutable std::unique_ptr<std::bitset<0x10000>> noted_;
    mutable std::vector<uint16_t> unanswered_log_;
};

}  // namespace melovra::platform
