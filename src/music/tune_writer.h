#pragma once
// Builds tune files in the writing convention the player's tunes keep:
// samples back to back in number order right after the last pattern, the last
// one ending at the end of the file; empty slots at the file size with volume
// 0; a looping sample's loop end at its sample end unless the sample keeps
// bytes after its loop (a guard byte); the text area holding the title and one
// line per instrument.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "music/tune_format.h"

namespace melovra {

struct TuneSample {
    std::string name;             // text-area line, at most 31 bytes kept
    std::vector<int8_t> data;
    std::optional<uint32_t> loop_start;  // offset into data
    uint8_t volume = 64;
    uint8_t finetune = 0;
    std::optional<uint32_t> loop_end = std::nullopt;  // offset into data; default: the end of data
};

struct TunePattern {
    explicit TunePattern(uint16_t channels) : channels_(channels), cells_(channels * tune_layout::rows_per_pattern) {}
    Cell& at(uint16_t row, uint16_t channel) { return cells_.at(row * channels_ + channel); }
    const Cell& at(uint16_t row, uint16_t channel) const { return cells_.at(row * channels_ + channel); }
    uint16_t channels() const { return channels_; }

private:
    uint16_t channels_;
    std::vector<Cell> cells_;
};

struct TuneSpec {
    std::string title;
    uint16_t channels = 4;
    std::vector<uint8_t> orders;  // without the terminator
    std::vector<TunePattern> patterns;
    std::array<std::optional<TuneSample>, tune_layout::sample_slots> samples{};  // slot i = sample i + 1

    TunePattern& add_pattern() { return patterns.emplace_back(channels); }
};

// The file's bytes. Throws std::invalid_argument for what the format cannot
// hold (no orders, too many orders, a pattern of the wrong width).
std::vector<uint8_t> write_tune(const TuneSpec& tune);

}  // namespace melovra
