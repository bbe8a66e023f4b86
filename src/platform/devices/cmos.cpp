#include "platform/devices/cmos.h"

namespace melovra::platform {

// Port 70h is write-only on the chip; this board reads back the value last
// written, which is what a program that saves and restores the NMI bit sees.
uint8_t Cmos::read(uint16_t port) {
    if (port == index_port) return index_;
    return ram_[index_ & 0x7F];
}

void Cmos::write(uint16_t port, uint8_t value) {
    if (port == index_port) index_ = value;
    else ram_[index_ & 0x7F] = value;
}

}  // namespace melovra::platform
