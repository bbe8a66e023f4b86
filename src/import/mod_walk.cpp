#include "import/mod_walk.h"

#include <algorithm>

namespace melovra {

namespace {

using namespace mod_layout;

constexpr uint8_t start_speed = 6;  // module players and ours start at speed 6

bool changes_volume(const ModCell& c) {
    switch (c.effect) {
    case 0x5: case 0x6: case 0xA: case 0xC: return true;
    case 0xE: return (c.param >> 4) == 0xA || (c.param >> 4) == 0xB;  // fine volume slides
    default: return false;
    }
}

// One channel passing one cell: what the cell leaves for the cells after it.
void pass(ChannelContext& ch, const ModCell& c) {
    if (c.sample != 0 && c.sample <= max_sample) {
        ch.sample = c.sample;
        ch.volume_changed = false;  // a sample number resets the volume to the sample's
    }
    // A note strikes the channel's sample; a new sample number without a note
    // takes the place of one that is sounding.
    if (c.period != 0 ? ch.sample != 0 : c.sample != 0 && c.sample <= max_sample && ch.playing != 0) ch.playing = ch.sample;
    if (changes_volume(c)) ch.volume_changed = true;
    if (c.effect == 0x9 && c.param != 0) ch.offset = c.param;
}

bool same_state(const ChannelContext& a, const ChannelContext& b) {
    return a.sample == b.sample && a.playing == b.playing && a.offset == b.offset && a.volume_changed == b.volume_changed;
}

}  // namespace

RowFlow row_flow(std::span<const uint8_t> bytes, size_t pattern, uint16_t row, uint16_t channels) {
    RowFlow flow;
    for (uint16_t ch = 0; ch < channels; ++ch) {
        const ModCell c = read_mod_cell(bytes, pattern, row, ch, channels);
        if (c.effect == 0xB) {
            flow.jump = c.param;
            flow.break_row.reset();  // a jump after a break goes to row 0
        }
        if (c.effect == 0xD) {
            // Two decimal digits; a row past the pattern's end means row 0.
            const unsigned r = (c.param >> 4) * 10u + (c.param & 0x0F);
            flow.break_row = static_cast<uint8_t>(r < rows ? r : 0);
        }
    }
    return flow;
}

SongWalk::SongWalk(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels)
    : orders_(orders.begin(), orders.end()), channels_(channels) {
    const size_t patterns = orders_.empty() ? 0 : *std::max_element(orders_.begin(), orders_.end()) + 1u;
    cells_.resize(patterns * rows * channels);
    rows_.resize(patterns * rows);
    std::vector<bool> played(orders_.size() * rows, false);
    std::vector<ChannelContext> state(channels);
    uint8_t speed = start_speed;
    SongPlace at;
    while (!played[at.position * rows + at.row]) {
        played[at.position * rows + at.row] = true;
        const size_t pattern = orders_[at.position];
        const uint8_t speed_before = speed;
        for (uint16_t ch = 0; ch < channels; ++ch) {
            const ModCell c = read_mod_cell(bytes, pattern, at.row, ch, channels);
            auto& seen = cells_[(pattern * rows + at.row) * channels + ch];
            if (!seen) {
                seen = state[ch];
            } else if (!same_state(*seen, state[ch])) {
                seen->differs = true;
            }
            pass(state[ch], c);
            if (c.effect == 0xF && c.param != 0 && c.param < 32) speed = c.param;
        }
        const RowFlow flow = row_flow(bytes, pattern, at.row, channels);
        SongPlace next{.position = static_cast<uint8_t>(at.position + 1), .row = 0};
        if (flow.jump) next.position = *flow.jump;
        if (flow.break_row) next.row = *flow.break_row;
        if (!flow.jump && !flow.break_row && at.row + 1u < rows) next = SongPlace{at.position, static_cast<uint8_t>(at.row + 1)};
        // After the song's end (or a jump past it) module players and ours
        // start it over, at the row a break names.
        if (next.position >= orders_.size()) next.position = 0;

        auto& visits = rows_[pattern * rows + at.row];
        if (!visits) {
            visits = RowVisits{.speed_before = speed_before, .speed = speed, .speed_differs = false, .next = {}};
        } else if (visits->speed_before != speed_before || visits->speed != speed) {
            visits->speed_differs = true;
        }
        if (std::find(visits->next.begin(), visits->next.end(), next) == visits->next.end()) {
            visits->next.push_back(next);
        }
        at = next;
    }
}

const ChannelContext* SongWalk::cell(size_t pattern, uint16_t row, uint16_t channel) const {
    const size_t i = (pattern * rows + row) * channels_ + channel;
    return i < cells_.size() && cells_[i] ? &*cells_[i] : nullptr;
}

const RowVisits* SongWalk::row(size_t pattern, uint16_t row) const {
    const size_t i = pattern * rows + row;
    return i < rows_.size() && rows_[i] ? &*rows_[i] : nullptr;
}

}  // namespace melovra
