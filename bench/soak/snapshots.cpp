/*
 * Copies a half's status records out of the emulated machine's memory into host vectors, keeping
 * the recording order that the binary search for the record in force at a frame relies on.
 */
#include "soak/snapshots.h"

#include <algorithm>
#include <array>

namespace melovra::soak {

// The layout of status_history.h: +0 u16 frame, +2 pattern, +3 order
// position, +4 row, then n levels, n sample numbers, n notes.
std::vector<Snapshot> read_snapshots(const SoundSystem& sound, uint16_t half) {
    const platform::Memory& memory = sound.machine.memory;
    const StatusHistory& status = sound.status;
    const uint16_t n = sound.arena.channel_count;
    // The low bit picks the count, so half 5 reads count 1.
    const uint16_t count = std::min(status.snapshot_count[half & 1], status.capacity());
    std::vector<Snapshot> snapshots(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t at = status.half_address(half) + uint32_t{i} * sound.arena.snapshot_size;
        Snapshot& s = snapshots[i];
        s.frame = memory.read16(at);
        s.pattern = memory.read8(at + 2);
        s.order_position = memory.read8(at + 3);
        s.row = memory.read8(at + 4);
        const std::array<std::vector<uint8_t>*, 3> columns{&s.levels, &s.samples, &s.notes};
        // With n = 4 the columns start at +5, +9 and +13.
        for (uint32_t k = 0; k < columns.size(); ++k) {
            columns[k]->resize(n);
            memory.read_block(at + 5 + k * n, *columns[k]);
        }
    }
    return snapshots;
}

const Snapshot* snapshot_at(const std::vector<Snapshot>& half, uint16_t frame) {
    // Frames compare as signed, so 0xFFFF is -1 and sorts before 0. With records at 0, 300 and
    // 700, frame 300 finds 700 and steps back to 300.
    const auto after = std::ranges::upper_bound(half, static_cast<int16_t>(frame), {},
                                                [](const Snapshot& s) { return static_cast<int16_t>(s.frame); });
    return after == half.begin() ? nullptr : &*std::prev(after);
}

}  // namespace melovra::soak
