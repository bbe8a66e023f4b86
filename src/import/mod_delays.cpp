// Pattern delays (EEy): the row made longer by speed and tempo changes the
// rows after it undo; one longer than our longest row goes on in copies of
// its pattern.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "import/mod_delays.h"
#include "import/mod_importer.h"

namespace melovra {

using namespace mod_layout;

namespace {

bool sets_speed(const Cell& c) {
    return c.effect == letter(Effect::set_speed_or_tempo) && c.param != 0 && c.param < 32;
}
bool sets_tempo(const Cell& c) { return c.effect == letter(Effect::set_speed_or_tempo) && c.param >= 32; }

// Our row lasts speed × 2.5 / tempo seconds, at most 31 ticks. A row of more
// ticks than that gets the speed and tempo whose length comes nearest (the
// most ticks of those, for the smoothest slides), at worst our longest row.
struct RowTiming {
    uint8_t speed = 0, tempo = 0;
    double off_by_ticks = 0;  // from the length asked, in ticks of the tempo in force
};

constexpr unsigned most_ticks = 31, slowest_tempo = 32, fastest_tempo = 255;

RowTiming row_timing(double ticks, uint8_t tempo) {
    if (ticks <= most_ticks && ticks == std::floor(ticks)) return RowTiming{static_cast<uint8_t>(ticks), tempo, 0};
    RowTiming best{0, 0, 1e9};
    for (unsigned s = most_ticks; s >= 1; --s) {
        for (unsigned t = slowest_tempo; t <= fastest_tempo; ++t) {
            const double off = std::abs(double(s) * tempo / t - ticks);  // in ticks of the tempo in force
            if (off < best.off_by_ticks - 1e-9) best = RowTiming{static_cast<uint8_t>(s), static_cast<uint8_t>(t), off};
        }
    }
    return best;
}

// A delay of `ticks` (of the tempo in force) over `rows` rows of one timing:
// the fewest rows whose length together comes within half a tick (10 ms at
// tempo 125), else the nearest of a few more. One row where it reaches to
// within a tick.
struct Spread {
    unsigned rows = 1;
    RowTiming timing;  // of each row; off_by_ticks of all of them together
};

Spread spread(unsigned ticks, uint8_t tempo) {
    const RowTiming one = row_timing(ticks, tempo);
    if (one.off_by_ticks <= 1) return Spread{1, one};
    const double longest = double(most_ticks) * tempo / slowest_tempo;
    const auto fewest = static_cast<unsigned>(std::ceil(ticks / longest));
    Spread best{1, one};
    for (unsigned n = std::max(fewest, 2u); n < fewest + 4 && best.timing.off_by_ticks > 0.5; ++n) {
        RowTiming t = row_timing(double(ticks) / n, tempo);
        t.off_by_ticks *= n;
        if (t.off_by_ticks < best.timing.off_by_ticks - 1e-9) best = Spread{n, t};
    }
    return best;
}

// A cell without an effect that the importer gives none either (a note
// without a sample number may take a held volume): room for a speed or tempo.
bool room_for_timing(const ModCell& c) { return c.effect == 0 && c.param == 0 && (c.period == 0) == (c.sample == 0); }

bool breaks_or_jumps(std::span<const uint8_t> bytes, size_t pattern, uint16_t row, uint16_t channels) {
    const RowFlow flow = row_flow(bytes, pattern, row, channels);
    return flow.jump || flow.break_row;
}

// Whether the delay in `row` of `pattern` can go on in copies at every
// position the song plays the pattern at: the song reaches the row each time
// (entered at or before it, no break or jump on the way), goes on to the next
// row (the row itself neither breaks nor jumps), and the importer finds
// room for the speed and tempo changes: a cell in the row beside the
// delay's, two in the row after it, which has no delay of its own.
bool goes_on_in_copies(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels,
                       const SongWalk& walk, size_t pattern, uint16_t row, uint16_t delay_channel) {
    unsigned free_here = 0, free_after = 0;
    for (uint16_t ch = 0; ch < channels; ++ch) {
        const ModCell after = read_mod_cell(bytes, pattern, row + 1u, ch, channels);
        if (is_pattern_delay(after)) return false;
        free_after += room_for_timing(after);
        free_here += ch != delay_channel && room_for_timing(read_mod_cell(bytes, pattern, row, ch, channels));
    }
    if (free_here < 1 || free_after < 2 || breaks_or_jumps(bytes, pattern, row, channels)) return false;
    for (size_t i = 0; i < orders.size(); ++i) {
        if (orders[i] != pattern) continue;
        const auto at = [&](unsigned r) { return SongPlace{static_cast<uint8_t>(i), static_cast<uint8_t>(r)}; };
        bool reached = false;
        for (unsigned r = 0; r < rows; ++r) reached |= walk.played(at(r));
        if (!reached) continue;  // a position the song never plays
        if (!walk.loops()[i].empty() || !walk.played(at(row))) return false;
        for (unsigned r = row + 1u; r < rows; ++r) {
            if (walk.entered(at(r))) return false;
        }
        for (unsigned r = 0; r < row; ++r) {
            if (walk.played(at(r)) && breaks_or_jumps(bytes, pattern, static_cast<uint16_t>(r), channels)) return false;
        }
    }
    return true;
}

// Effects our player acts on at every tick, which go on over a delayed row's repeats.
bool acts_every_tick(const Cell& c) {
    for (const Effect e :
         {Effect::slide_up, Effect::slide_down, Effect::vibrato, Effect::arpeggio, Effect::volume_slide}) {
        if (c.effect == letter(e)) return true;
    }
    return false;
}

}  // namespace

std::optional<RowDelay> row_delay(std::span<const uint8_t> bytes, size_t pattern, uint16_t row, uint16_t channels) {
    std::optional<RowDelay> found;
    for (uint16_t ch = 0; ch < channels; ++ch) {
        const ModCell m = read_mod_cell(bytes, pattern, row, ch, channels);
        if (!is_pattern_delay(m)) continue;
        const unsigned before = found ? found->before + 1 : 0;
        found = RowDelay{ch, static_cast<uint8_t>(m.param & 0x0F), before};
    }
    return found;
}

std::vector<DelayCopy> long_delays(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels,
                                   const SongWalk& walk) {
    std::vector<DelayCopy> found;
    if (walk.endless()) return found;
    std::vector<bool> seen(256, false);
    for (const uint8_t p : orders) {
        if (seen[p]) continue;
        seen[p] = true;
        for (uint16_t row = 0; row + 1u < rows; ++row) {
            const auto d = row_delay(bytes, p, row, channels);
            const RowVisits* visits = walk.row(p, row);
            if (!d || !visits || visits->speed_differs) continue;
            const Spread s = spread((d->delay + 1u) * visits->speed, visits->tempo);
            if (s.rows == 1) continue;
            if (goes_on_in_copies(bytes, orders, channels, walk, p, row, d->channel))
                found.push_back(DelayCopy{p, static_cast<uint8_t>(row), s.rows - 1});
            break;
        }
    }
    return found;
}

// A pattern delay EEy plays the row's ticks y + 1 times. We make the row
// that much longer with a speed change, and set the speed back in the row
// the song goes on to, in a cell without an effect (or where that row sets
// its own speed). Our rows last at most 31 ticks: a longer one gets fewer,
// longer ticks from a slower tempo beside the speed, set back the same way,
// and its slides steeper by as much. A delay longer than our longest row is
// spread over rows of one timing: the row itself, then the rows of the copies
// the order plan gives it (delay_copies). Per-tick effects go on over the
// whole delay, as in module players; what cannot be written so is dropped.
void Importer::pattern_delay(size_t module_pattern, uint16_t row) {
    // Of several in a row the last counts, EE0 (no delay) too.
    const auto found = row_delay(b_, module_pattern, row, h_.channels);
    if (!found) return;
    const std::string what = "EEy pattern delay";
    for (unsigned k = 0; k < found->before; ++k) tally_.converted(what + " (none, or one before another in its row)");
    const uint16_t at = tune_channel(found->channel);
    if (found->delay == 0) return tally_.converted(what + " (none, or one before another in its row)");
    const RowVisits* visits = walk_.row(module_pattern, row);
    if (!visits || visits->speed_differs) return tally_.dropped(what);
    const unsigned ticks = (found->delay + 1u) * visits->speed;
    const auto& copies = plan_.delay_copies;
    const bool in_copies = std::any_of(copies.begin(), copies.end(), [&](const DelayCopy& d) {
        return d.module_pattern == module_pattern && d.row == row;
    });
    const Spread spread_over = in_copies ? spread(ticks, visits->tempo) : Spread{1, row_timing(ticks, visits->tempo)};
    const RowTiming& timing = spread_over.timing;
    const double share = double(ticks) / spread_over.rows;  // of the delay's ticks, each of our rows
    const bool slower = timing.tempo != visits->tempo;
    std::vector<std::pair<Cell*, uint8_t>> restores;
    for (const SongPlace next : visits->next) {
        const size_t p = walk_.pattern_at(next);
        if (p == module_pattern && next.row == row) return tally_.dropped(what);
        bool own_speed = false, own_tempo = false, delays = false;
        for (uint16_t ch = 0; ch < h_.channels; ++ch) {
            const ModCell m = read_mod_cell(b_, p, next.row, ch, h_.channels);
            own_speed |= m.effect == 0xF && m.param != 0 && m.param < 32;
            own_tempo |= m.effect == 0xF && m.param >= 32;
            delays |= is_pattern_delay(m);
        }
        const RowVisits* after = walk_.row(p, next.row);
        if (own_speed && (!slower || own_tempo)) continue;
        if (delays || !after || after->speed_differs || after->speed_before != visits->speed ||
            after->tempo_before != visits->tempo) {
            return tally_.dropped(what);
        }
        TunePattern& pattern = tune_pattern(p);
        std::vector<Cell*> free;
        bool speed_set = own_speed, tempo_set = own_tempo || !slower;  // by the row itself, or another delay before it
        for (uint16_t ch = 0; ch < tune_.channels; ++ch) {
            Cell& c = pattern.at(next.row, ch);
            speed_set |= sets_speed(c);
            tempo_set |= sets_tempo(c);
            const auto m = module_cell(p, next.row, ch);
            if (c.effect == 0 && !(m && ends_loop(*m))) free.push_back(&c);
        }
        // The first free cell for the speed, the next for the tempo.
        if (free.size() < size_t{!speed_set} + size_t{!tempo_set}) return tally_.dropped(what);
        if (!speed_set) restores.emplace_back(free.front(), visits->speed), free.erase(free.begin());
        if (!tempo_set) restores.emplace_back(free.front(), visits->tempo);
    }
    TunePattern& pattern = tune_pattern(module_pattern);
    Cell* tempo_cell = nullptr;
    for (uint16_t ch = 0; slower && ch < tune_.channels; ++ch) {
        Cell& c = pattern.at(row, ch);
        const auto m = module_cell(module_pattern, row, ch);
        if (sets_tempo(c) || (!tempo_cell && ch != at && c.effect == 0 && !(m && ends_loop(*m)))) tempo_cell = &c;
    }
    if (slower && !tempo_cell) return tally_.dropped(what);
    for (uint16_t ch = 0; ch < tune_.channels; ++ch) {
        Cell& c = pattern.at(row, ch);
        if (ch == at || sets_speed(c)) c = with_effect(c, Effect::set_speed_or_tempo, timing.speed);
        if (slower && &c != tempo_cell) steeper(c, share, timing.speed);
    }
    if (slower) *tempo_cell = with_effect(*tempo_cell, Effect::set_speed_or_tempo, timing.tempo);
    for (const auto& [c, value] : restores) *c = with_effect(*c, Effect::set_speed_or_tempo, value);
    if (in_copies) return tally_.approximated(what + " (in pattern copies)");
    tally_.approximated(timing.off_by_ticks > 1 ? what + " (longer than any row)" : what);
}

// The copy of a delayed row's pattern (its speed and tempo already set):
// its next row plays the row's per-tick effects again and breaks to that
// next row of the next position, a copy again or the pattern itself. The
// speed and tempo stay as the row set them.
TunePattern Importer::delay_copy(const DelayCopy& d) {
    TunePattern copy = tune_pattern(d.module_pattern);
    const uint16_t next = d.row + 1u;
    for (uint16_t ch = 0; ch < tune_.channels; ++ch) {
        const Cell& delayed = copy.at(d.row, ch);
        copy.at(next, ch) = acts_every_tick(delayed) ? Cell{0, 0, delayed.effect, delayed.param} : Cell{};
    }
    // The delay's own cell holds the speed in the row, nothing every tick.
    const uint16_t at = tune_channel(row_delay(b_, d.module_pattern, d.row, h_.channels)->channel);
    copy.at(next, at) = with_effect(Cell{}, Effect::pattern_break, static_cast<uint8_t>(next));
    return copy;
}

// A slide over `ticks` ticks made to move as far in `fewer`.
void Importer::steeper(Cell& c, double ticks, unsigned fewer) {
    const auto scaled = [&](int v) { return static_cast<int>(std::lround(double(v) * ticks / fewer)); };
    if (c.effect == letter(Effect::volume_slide))
        c.param = static_cast<uint8_t>(std::clamp(scaled(static_cast<int8_t>(c.param)), -128, 127));
    if (c.effect == letter(Effect::slide_up) || c.effect == letter(Effect::slide_down))
        c.param = static_cast<uint8_t>(std::min(255, scaled(c.param)));
}

}  // namespace melovra
