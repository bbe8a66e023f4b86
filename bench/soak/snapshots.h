#pragma once
// Status snapshots read back from a sound system's history, as the query
// would pick them: the reference render's are what the program's query must
// report at the same stream frame.
#include <cstdint>
#include <vector>

#include "output/sound_system.h"

namespace melovra::soak {

struct Snapshot {
    uint16_t frame = 0;  // of the half, from which the state applies
    uint8_t pattern = 0, order_position = 0, row = 0;
    std::vector<uint8_t> levels, samples, notes;  // per channel, as recorded
};

// The snapshots history half `half` holds now, in recording order (frames
// rising).
std::vector<Snapshot> read_snapshots(const SoundSystem& sound, uint16_t half);

// The snapshot that applies at `frame` of its half: the last one that
// begins at or before it; nothing if none does.
const Snapshot* snapshot_at(const std::vector<Snapshot>& half, uint16_t frame);

}  // namespace melovra::soak
