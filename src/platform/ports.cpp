/*
 * Routes each port access through a table of pages to the device mapped there, and logs the ports
 * nobody answered. A Mapping fills its range when built and empties it when destroyed, so the bus
 * and the device must both outlive it.
 */
#include "platform/ports.h"

#include <algorithm>
#include <utility>

namespace melovra::platform {

std::span<const IgnoredPorts> ignored_ports() {
    static constexpr std::array<IgnoredPorts, 1> table{{
        {0x210, 0x26F,
         "the card's candidate bases 210h-260h: detection resets a DSP at each in turn, and an empty slot's 0xFF "
         "(never the ready byte 0xAA) is how it learns that no card is there"},
    }};
    return table;
}

void PortBus::map(uint16_t first, uint16_t last, PortDevice* device) {
    // The counter is wider than a port, so a range ending at 0xFFFF ends instead of wrapping to 0.
    for (uint32_t p = first; p <= last; ++p) {
        std::unique_ptr<Page>& page = pages_[p >> page_bits];
        if (!page) {
            if (!device) continue;  // an unmade page answers nothing already
            page = std::make_unique<Page>();
        }
        (*page)[p & (page->size() - 1)] = device;
    }
}

PortBus::Mapping::Mapping(PortBus& bus, uint16_t first, uint16_t last, PortDevice& device)
    : bus_(&bus), first_(first), last_(last) {
    bus.map(first, last, &device);
}

PortBus::Mapping::~Mapping() {
    if (bus_) bus_->map(first_, last_, nullptr);
}

// The source's bus becomes null, so only the new owner unmaps the range.
PortBus::Mapping::Mapping(Mapping&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), first_(other.first_), last_(other.last_) {}

void PortBus::note_unanswered(uint16_t port) const {
    if (!noted_) noted_ = std::make_unique<std::bitset<0x10000>>();
    if (noted_->test(port)) return;
    // Marked before the ignored check, so later touches of an ignored port return early too.
    noted_->set(port);
    const auto ignored = ignored_ports();
    if (std::any_of(ignored.begin(), ignored.end(),
                    [port](const IgnoredPorts& i) { return i.first <= port && port <= i.last; })) {
        return;
    }
    unanswered_log_.push_back(port);
}

}  // namespace melovra::platform
