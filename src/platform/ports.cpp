/*
 * Registers or clears devices port by port; the latest mapping of a port replaces the earlier one.
 */
#include "platform/ports.h"

namespace melovra::platform {

void PortBus::map(uint16_t first, uint16_t last, PortDevice* device) {
    // The counter is 32 bits wide so that a range ending at 0xFFFF terminates; a uint16_t would
    // wrap to 0.
    for (uint32_t p = first; p <= last; ++p) {
        std::unique_ptr<Page>& page = pages_[p >> page_bits];
        if (!page) {
            if (!device) continue;  // an unmade page answers nothing already
            page = std::make_unique<Page>();
        }
        (*page)[p & (page->size() - 1)] = device;
    }
}

}  // namespace melovra::platform
