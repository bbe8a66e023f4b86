/*
 * Finds a half's snapshot for a frame by binary search, so the snapshots must be sorted by frame.
 */
#include "soak/snapshots.h"

#include <algorithm>

namespace melovra::soak {

const StatusSnapshot* snapshot_at(const std::vector<StatusSnapshot>& half, uint16_t frame) {
    // Signed: a snapshot at FFFFh counts as -1 and applies from frame 0.
    const auto after = std::ranges::upper_bound(half, static_cast<int16_t>(frame), {},
                                                [](const StatusSnapshot& s) { return static_cast<int16_t>(s.frame); });
    return after == half.begin() ? nullptr : &*std::prev(after);
}

}  // namespace melovra::soak
