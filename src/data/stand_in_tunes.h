#pragma once
// Six short generated tunes, one per tune slot, for builds without the
// composed tunes and for tests that need a whole program in a few kilobytes:
// a pulse-wave arpeggio over a plucked bass, each slot in its own key and
// tempo so that a tune switch is heard.
#include <cstdint>
#include <vector>

namespace melovra {

// The tune file for `slot` (0..5); std::out_of_range for another slot.
std::vector<uint8_t> stand_in_tune(uint8_t slot);

}  // namespace melovra
