#pragma once
// Playback status history: snapshots per DMA half, and the query of what is
// audible now.
//
// Half h of the history (0x4000 bytes at status_history_address + h × 0x4000)
// belongs to half h of the DMA buffer: a snapshot for frame 0 when the half
// becomes the fill half, then one per tick rendered into it, each
//   +0 u16 first frame of the half it applies from, +2 pattern, +3 order
//   position, +4 row (low bytes), then n levels, n sample numbers, n notes.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "music/play_position.h"
#include "soundmem/arena.h"

namespace melovra {

struct SoundSystem;

// One snapshot of the history, decoded: the play state from `frame` of its
// half on. The channel columns hold `channels` entries, as recorded (levels
// not yet capped at the meter's top).
struct StatusSnapshot {
    uint16_t frame = 0;
    uint8_t pattern = 0;
    PlayPosition position;  // low bytes of order position and row
    uint16_t channels = 0;
    std::array<uint8_t, max_channels> levels{};
    std::array<uint8_t, max_channels> samples{};
    std::array<uint8_t, max_channels> notes{};
};

struct StatusHistory {
    explicit StatusHistory(SoundSystem& sound) : sound_(sound) {}

    std::array<uint16_t, 2> snapshot_count{};
    uint16_t audible_position = 0;
    uint16_t audible_pattern = 0;
    uint16_t audible_order_position = 0;
    uint16_t audible_row = 0;
    std::array<uint8_t, 32> audible_levels{};
    std::array<uint8_t, 32> audible_samples{};
    std::array<uint8_t, 32> audible_notes{};

    void record_status_snapshot();
    void query_audible_status();

    // What is heard while the DMA controller's current address is
    // `dma_address`: the frame of the playing half it transfers next, and
    // which of the playing half's snapshots applies from there (nothing
    // before its first snapshot, or with none recorded; snapshot(half,
    // *index) reads it). It reads memory alone, so a host may look without a
    // port access or any change to what the program sees.
    struct Audible {
        uint16_t position = 0;
        uint16_t half = 0;
        std::optional<uint16_t> index;
    };
    Audible audible_at(uint16_t dma_address) const;

    // Snapshots a history half holds: 0x4000 / snapshot_size.
    uint16_t capacity() const;
    uint32_t half_address(uint16_t half) const;

    // The snapshots half `half` holds now, oldest first (frames rising):
    // how many, snapshot `index` of them (index < snapshots_in(half)), all.
    uint16_t snapshots_in(uint16_t half) const;
    StatusSnapshot snapshot(uint16_t half, uint16_t index) const;
    std::vector<StatusSnapshot> snapshots(uint16_t half) const;

private:
    SoundSystem& sound_;
};

}  // namespace melovra
