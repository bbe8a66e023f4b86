#pragma once
// The VGA as the program uses it: BIOS modes 13h (320×200, 256 colours, frame
// buffer at A0000h) and 3 (80×25 text at B8000h).
#include <cstdint>

namespace melovra::platform {

class Memory;

class Vga {
public:
    static constexpr uint32_t graphics_base = 0xA0000;
    static constexpr uint32_t text_base = 0xB8000;

    explicit Vga(Memory& memory) : memory_(memory) {}

    // Mode set as the video BIOS does it: registers programmed, screen cleared.
    void set_mode(uint8_t mode);
    uint8_t mode() const { return mode_; }

private:
    Memory& memory_;
    uint8_t mode_ = 0x03;
};

}  // namespace melovra::platform
