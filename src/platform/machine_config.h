#pragma once
// What kind of PC to build: the virtual drive, the memory, the sound card.
// Hosts fill it from their settings; tests build it directly.
#include <cstdint>
#include <optional>

#include "platform/drive.h"

namespace melovra::platform {

struct CardConfig {
    enum class Model : uint8_t {
        sound_blaster,      // DSP 2.x, mono, no mixer chip (BLASTER T1/T3)
        sound_blaster_pro,  // DSP 3.02, stereo, mixer chip (BLASTER T2/T4)
    };
    Model model = Model::sound_blaster_pro;
    uint16_t base_port = 0x220;
    uint8_t irq = 7;
    uint8_t dma = 1;
};

struct MachineConfig {
    // What DOS serves as its drive.
    Drive drive;
    // Conventional memory in KiB (DOS's top of memory); 640 on a normal PC.
    uint32_t conventional_kb = 640;
    // An expanded-memory manager's "EMMXXXX0" character device is present.
    bool emm = false;
    // The installed card, or none.
    std::optional<CardConfig> card = CardConfig{};
};

}  // namespace melovra::platform
