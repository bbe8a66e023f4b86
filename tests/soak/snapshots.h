#pragma once
// Status snapshots of a half as the query would pick them: the reference
// render's are what the program's query must report at the same stream
// frame.
#include <cstdint>
#include <vector>

#include "output/status_history.h"

namespace melovra::soak {

// The snapshot that applies at `frame` of its half: the last one that
// begins at or before it; nothing if none does.
const StatusSnapshot* snapshot_at(const std::vector<StatusSnapshot>& half, uint16_t frame);

}  // namespace melovra::soak
