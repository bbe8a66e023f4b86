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

namespace melovra {

struct SoundSystem;

// Snapshot layout: frame (u16), pattern, order position, row, then per
// channel the level meters, the sample numbers and the notes.
namespace snapshot_field {
inline constexpr uint32_t frame = 0;
inline constexpr uint32_t pattern = 2;
inline constexpr uint32_t order_position = 3;
inline constexpr uint32_t row = 4;
inline constexpr uint32_t levels = 5;
}  // namespace snapshot_field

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
    // the address of the playing half's snapshot that applies from there
    // (nothing before its first snapshot, or with none recorded). It reads
    // memory alone, so a host may look without a port access or any change
    // to what the program sees.
    struct Audible {
        uint16_t position = 0;
        std::optional<uint32_t> snapshot;
    };
    Audible audible_at(uint16_t dma_address) const;

    // Snapshots a history half holds: 0x4000 / snapshot_size.
    uint16_t capacity() const;
    uint32_t half_address(uint16_t half) const;

private:
    SoundSystem& sound_;
};

}  // namespace melovra
