#include "platform/devices/vga.h"

#include "platform/memory.h"

namespace melovra::platform {

void Vga::set_mode(uint8_t mode) {
    mode_ = mode;
    if (mode == 0x13) {
        memory_.fill(graphics_base, 320 * 200, 0);
    } else {
        for (uint32_t i = 0; i < 80 * 25; ++i) memory_.write16(text_base + 2 * i, 0x0720);
    }
}

}  // namespace melovra::platform
