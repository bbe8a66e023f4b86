#pragma once
// What detection found and the output path uses for the rest of the run.
#include <cstdint>

namespace melovra {

struct CardSettings {
    uint16_t sb_base_port = 0;  // 0 = no card
    uint16_t irq_number = 0;    // 2, 3, 5, 7 or 10
    uint16_t dma_channel = 1;   // always 1
    uint8_t stereo_shift = 0;   // 1 on a Pro: two bytes per frame
};

}  // namespace melovra
