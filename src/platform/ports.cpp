#include "platform/ports.h"

namespace melovra::platform {

void PortBus::map(uint16_t first, uint16_t last, PortDevice* device) {
    for (uint32_t p = first; p <= last; ++p) devices_[p] = device;
}

}  // namespace melovra::platform
