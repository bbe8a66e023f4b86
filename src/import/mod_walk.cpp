#include "import/mod_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "import/mod_notes.h"
#include "music/pitch_tables.h"

namespace melovra {

namespace {

using namespace mod_layout;

constexpr uint8_t start_speed = 6;  // module players and ours start at speed 6 and tempo 125
constexpr uint8_t start_tempo = 125;
constexpr uint8_t volume_top = 64;
// Loops that module players would play for ever (or nearly) are cut here: far
// beyond any song (a million rows last over six hours at speed 6).
constexpr unsigned most_rows = 1u << 20;

bool changes_volume(const ModCell& c) {
    switch (c.effect) {
    case 0x5: case 0x6: case 0xA: case 0xC: return true;
    case 0xE: return (c.param >> 4) == 0xA || (c.param >> 4) == 0xB;  // fine volume slides
    default: return false;
    }
}

bool glides(const ModCell& c) { return c.effect == 0x3 || c.effect == 0x5; }

// The ticks in which a row's per-tick effects act: module players skip the
// row's first tick, ours does not.
struct RowTicks {
    unsigned module = 0, ours = 0;
};

// A channel as the path carries it from row to row.
struct ChannelState {
    ChannelContext seen;
    uint16_t our_period = 0;  // what our player's channel holds, as the importer writes the slides
    uint16_t target = 0;      // of tone portamento
    uint8_t glide_speed = 0;  // 3xx memory
    uint8_t loop_start = 0;
    uint8_t loops_left = 0;  // of the loop under way; 0 = none
};

uint16_t module_period(std::span<const uint8_t> bytes, uint16_t period, uint8_t sample) {
    const ModNote n = mod_note(period);
    if (n.octaves != 0 || sample == 0) return period;  // played as it is
    return period_at(mod_sample_finetune(bytes, sample), n.index);
}

uint8_t slid_volume(uint8_t volume, int by) {
    return static_cast<uint8_t>(std::clamp(int{volume} + by, 0, int{volume_top}));
}

// Our player's period limits (the ends of the table) in the module's units,
// for a note played from a copy resampled by `octaves`: our period is the
// module's times 2^octaves.
struct Limits {
    int highest, lowest;
};
Limits our_limits(int8_t octaves) {
    const auto in_module_units = [&](uint16_t p) { return static_cast<int>(std::lround(std::ldexp(p, -octaves))); };
    return Limits{in_module_units(highest_period), in_module_units(lowest_period)};
}

// Our slide for the row that takes our period to the module's: the amount per
// tick, rounded, at most a byte.
int16_t follow(ChannelState& ch, unsigned ticks) {
    const int distance = int{ch.seen.period} - int{ch.our_period};
    const int per_tick =
        std::min<int>(255, (std::abs(distance) * 2 + static_cast<int>(ticks)) / (2 * static_cast<int>(ticks)));
    const int step = distance < 0 ? -per_tick : per_tick;
    const Limits ours = our_limits(ch.seen.octaves);
    ch.our_period = static_cast<uint16_t>(
        std::clamp(int{ch.our_period} + step * static_cast<int>(ticks), ours.highest, ours.lowest));
    return static_cast<int16_t>(step);
}

void pitch(ChannelState& ch, const ModCell& c, RowTicks ticks) {
    ChannelContext& s = ch.seen;
    if (s.period == 0) return;
    const int x = c.param >> 4, y = c.param & 0x0F;
    switch (c.effect) {
    case 0x1:
        s.period =
            static_cast<uint16_t>(std::max<int>(highest_period, s.period - c.param * static_cast<int>(ticks.module)));
        ch.our_period = static_cast<uint16_t>(
            std::max(our_limits(s.octaves).highest, ch.our_period - c.param * static_cast<int>(ticks.ours)));
        return;
    case 0x2:
        s.period =
            static_cast<uint16_t>(std::min<int>(lowest_period, s.period + c.param * static_cast<int>(ticks.module)));
        ch.our_period = static_cast<uint16_t>(
            std::min(our_limits(s.octaves).lowest, ch.our_period + c.param * static_cast<int>(ticks.ours)));
        return;
    case 0x3:
    case 0x5: {
        if (c.effect == 0x3 && c.param != 0) ch.glide_speed = c.param;
        if (ch.target == 0) return;
        const int reach = ch.glide_speed * static_cast<int>(ticks.module);
        const int to = ch.target;
        s.period =
            static_cast<uint16_t>(s.period < to ? std::min(to, s.period + reach) : std::max(to, s.period - reach));
        s.slide = follow(ch, ticks.ours);
        return;
    }
    case 0xE:
        if (x == 1) s.period = static_cast<uint16_t>(std::max<int>(highest_period, s.period - y));
        if (x == 2) s.period = static_cast<uint16_t>(std::min<int>(lowest_period, s.period + y));
        if (x == 1 || x == 2) s.slide = follow(ch, ticks.ours);
        return;
    default:
        return;
    }
}

void volume(ChannelContext& s, const ModCell& c, RowTicks ticks) {
    const int x = c.param >> 4, y = c.param & 0x0F;
    const int slide = x != 0 ? x : -y;
    switch (c.effect) {
    case 0xC:
        s.volume = std::min<uint8_t>(c.param, volume_top);
        break;
    case 0x5:
    case 0x6:
    case 0xA:
        s.volume = slid_volume(s.volume, slide * static_cast<int>(ticks.module));
        break;
    case 0xE:
        if (x == 0xA) s.volume = slid_volume(s.volume, y);
        if (x == 0xB) s.volume = slid_volume(s.volume, -y);
        break;
    default:
        break;
    }
    if (changes_volume(c)) s.volume_changed = true;
}

// One channel passing one cell: what the cell leaves for the cells after it.
void pass(ChannelState& ch, const ModCell& c, std::span<const uint8_t> bytes, RowTicks ticks) {
    ChannelContext& s = ch.seen;
    s.slide = 0;
    const bool sample_given = c.sample != 0 && c.sample <= max_sample;
    if (sample_given) {
        s.sample = c.sample;
        s.volume = std::min<uint8_t>(mod_sample_volume(bytes, c.sample), volume_top);
        s.volume_changed = false;  // a sample number resets the volume to the sample's
    }
    if (c.period != 0 && s.sample != 0) {
        const uint16_t period = module_period(bytes, c.period, s.sample);
        if (glides(c) && s.period != 0) {
            ch.target = period;  // the note sounding glides there, not struck again
        } else {
            s.period = ch.our_period = period;
            s.playing = s.sample;
            s.octaves = mod_note(c.period).octaves;
            ch.target = 0;
        }
    } else if (c.period == 0 && sample_given && s.playing != 0) {
        s.playing = s.sample;  // a new sample number without a note takes the place of the one sounding
    }
    pitch(ch, c, ticks);
    volume(s, c, ticks);
    if (c.effect == 0x9 && c.param != 0) s.offset = c.param;
}

bool same_state(const ChannelContext& a, const ChannelContext& b) {
    return a.sample == b.sample && a.playing == b.playing && a.offset == b.offset && a.octaves == b.octaves &&
           a.volume_changed == b.volume_changed && (!a.volume_changed || a.volume == b.volume) && a.slide == b.slide;
}

}  // namespace

bool is_pattern_loop(const ModCell& c) { return c.effect == 0xE && (c.param >> 4) == 0x6; }
bool is_pattern_delay(const ModCell& c) { return c.effect == 0xE && (c.param >> 4) == 0xE; }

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
    : orders_(orders.begin(), orders.end()),
      channels_(channels),
      loops_(orders.size()),
      entered_midway_(orders.size(), false) {
    const size_t patterns = orders_.empty() ? 0 : *std::max_element(orders_.begin(), orders_.end()) + 1u;
    cells_.resize(patterns * rows * channels);
    rows_.resize(patterns * rows);
    played_.assign(orders_.size() * rows, false);
    entries_.assign(orders_.size() * rows, false);
    std::vector<ChannelState> state(channels);
    uint8_t speed = start_speed, tempo = start_tempo;
    SongPlace at;
    bool entered = true, looping = false;
    for (unsigned walked = 0;; ++walked) {
        if (walked == most_rows) {
            endless_ = true;
            break;
        }
        // Inside a loop the same rows come again and the path goes on.
        if (!looping && played_[at.position * rows + at.row]) break;
        if (!looping) played_[at.position * rows + at.row] = true;
        if (entered) {
            entries_[at.position * rows + at.row] = true;
            for (ChannelState& ch : state) ch.loop_start = 0;
        }
        const size_t pattern = orders_[at.position];
        const uint8_t speed_before = speed, tempo_before = tempo;
        uint8_t delay = 0;
        for (uint16_t ch = 0; ch < channels; ++ch) {
            const ModCell c = read_mod_cell(bytes, pattern, at.row, ch, channels);
            if (c.effect == 0xF && c.param != 0) (c.param < 32 ? speed : tempo) = c.param;
            if (is_pattern_delay(c)) delay = c.param & 0x0F;
        }
        const unsigned ticks = (delay + 1u) * speed;
        std::optional<uint8_t> loop_to;
        for (uint16_t ch = 0; ch < channels; ++ch) {
            const ModCell c = read_mod_cell(bytes, pattern, at.row, ch, channels);
            ChannelState& s = state[ch];
            const ChannelContext before = s.seen;
            pass(s, c, bytes, RowTicks{.module = ticks - 1, .ours = ticks});
            // The context on arrival, with what the row's pitch effect asks of our player.
            ChannelContext arrival = before;
            arrival.slide = s.seen.slide;
            arrival.differs = false;
            auto& seen = cells_[(pattern * rows + at.row) * channels + ch];
            if (!seen) {
                seen = arrival;
            } else if (!same_state(*seen, arrival)) {
                seen->differs = true;
            }
            if (!is_pattern_loop(c)) continue;
            const uint8_t times = c.param & 0x0F;
            if (times == 0) {
                s.loop_start = at.row;
            } else if (s.loops_left == 0) {
                s.loops_left = times;
                loop_to = s.loop_start;
                const PatternLoop loop{.row = at.row, .start = s.loop_start, .times = times, .channel = ch};
                auto& met = loops_[at.position];
                if (std::find(met.begin(), met.end(), loop) == met.end()) met.push_back(loop);
            } else if (--s.loops_left > 0) {
                loop_to = s.loop_start;
            }
        }
        looping = std::any_of(state.begin(), state.end(), [](const ChannelState& s) { return s.loops_left > 0; });
        const RowFlow flow = row_flow(bytes, pattern, at.row, channels);
        SongPlace next{.position = static_cast<uint8_t>(at.position + 1), .row = 0};
        if (flow.jump) next.position = *flow.jump;
        if (flow.break_row) next.row = *flow.break_row;
        if (!flow.jump && !flow.break_row && at.row + 1u < rows) next = SongPlace{at.position, static_cast<uint8_t>(at.row + 1)};
        if (loop_to) next = SongPlace{at.position, *loop_to};  // a loop's jump back leads
        // After the song's end (or a jump past it) module players and ours
        // start it over, at the row a break names.
        if (next.position >= orders_.size()) next.position = 0;
        entered = next.position != at.position || (!loop_to && (flow.jump || flow.break_row));

        auto& visits = rows_[pattern * rows + at.row];
        if (!visits) {
            visits = RowVisits{.speed_before = speed_before,
                               .speed = speed,
                               .tempo_before = tempo_before,
                               .tempo = tempo,
                               .speed_differs = false,
                               .next = {}};
        } else if (visits->speed_before != speed_before || visits->speed != speed ||
                   visits->tempo_before != tempo_before || visits->tempo != tempo) {
            visits->speed_differs = true;
        }
        if (std::find(visits->next.begin(), visits->next.end(), next) == visits->next.end()) {
            visits->next.push_back(next);
        }
        at = next;
    }
    for (size_t p = 0; p < orders_.size(); ++p) {
        const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(p * rows);
        entered_midway_[p] = !loops_[p].empty() && std::find(first + 1, first + rows, true) != first + rows;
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
