#pragma once
// Status snapshots read back from a sound system's history, as the query
// would pick them: the reference render's are what the program's query must
// report at the same stream frame.
#include <cstdint>
#include <vector>

#include "output/sound_system.h"

namespace melovra::soak {

// The snapshots history half `half` holds now, in recording order (frames
// rising).
std::vector<StatusSnapshot> read_snapshots(const SoundSystem& sound, uint16_t half);

// The snapshot that applies at `frame` of its half: the last one that
// begins at or before it; nothing if none does.
const StatusSnapshot* snapshot_at(const std::vector<StatusSnapshot>& half, uint16_t frame);

}  // namespace melovra::soak
