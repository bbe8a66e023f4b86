#pragma once
// The module's 31 samples as the tune's: data, volume, finetune and loop.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/mod_format.h"
#include "import/mod_import.h"
#include "music/effects.h"

namespace melovra {

// Sample `number` (1..31)'s volume as our player takes it.
inline uint8_t volume_of_sample(std::span<const uint8_t> b, uint8_t number) {
    return std::min(mod_sample_volume(b, number), max_volume);
}

// Reads the samples whose data starts at `data`, reporting data the file cuts off.
void read_samples(std::span<const uint8_t> bytes, size_t data, TuneSpec& tune, ImportReport& report);

}  // namespace melovra
