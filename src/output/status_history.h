#pragma once
// Playback status history: snapshots per DMA half, and the query of what is
// audible now.
#include <array>
#include <cstdint>

namespace melovra {

struct SoundSystem;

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

private:
    SoundSystem& sound_;
};

}  // namespace melovra
