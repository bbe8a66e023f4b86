#include "soak/snapshots.h"

#include <algorithm>

namespace melovra::soak {

std::vector<StatusSnapshot> read_snapshots(const SoundSystem& sound, uint16_t half) {
    const StatusHistory& status = sound.status;
    std::vector<StatusSnapshot> snapshots(status.snapshots_in(half));
    for (uint16_t i = 0; i < snapshots.size(); ++i) snapshots[i] = status.snapshot(half, i);
    return snapshots;
}

const StatusSnapshot* snapshot_at(const std::vector<StatusSnapshot>& half, uint16_t frame) {
    const auto after = std::ranges::upper_bound(half, static_cast<int16_t>(frame), {},
                                                [](const StatusSnapshot& s) { return static_cast<int16_t>(s.frame); });
    return after == half.begin() ? nullptr : &*std::prev(after);
}

}  // namespace melovra::soak
