// Pattern delays (EEy): the row made longer by speed and tempo changes the
// rows after it undo.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "import/mod_importer.h"

namespace melovra {

using namespace mod_layout;

namespace {

bool sets_speed(const Cell& c) { return c.effect == letter(Effect::set_speed_or_tempo) && c.param != 0 && c.param < 32; }
bool sets_tempo(const Cell& c) { return c.effect == letter(Effect::set_speed_or_tempo) && c.param >= 32; }

// Our row lasts speed × 2.5 / tempo seconds, at most 31 ticks. A row of more
// ticks than that gets the speed and tempo whose length comes nearest (the
// most ticks of those, for the smoothest slides), at worst our longest row.
struct RowTiming {
    uint8_t speed = 0, tempo = 0;
    double off_by_ticks = 0;  // from the length asked, in ticks of the tempo in force
};

RowTiming row_timing(unsigned ticks, uint8_t tempo) {
    constexpr unsigned most_ticks = 31, slowest_tempo = 32, fastest_tempo = 255;
    if (ticks <= most_ticks) return RowTiming{static_cast<uint8_t>(ticks), tempo, 0};
    RowTiming best{0, 0, 1e9};
    for (unsigned s = most_ticks; s >= 1; --s) {
        for (unsigned t = slowest_tempo; t <= fastest_tempo; ++t) {
            const double off = std::abs(double(s) * tempo / t - ticks);  // in ticks of the tempo in force
            if (off < best.off_by_ticks - 1e-9) best = RowTiming{static_cast<uint8_t>(s), static_cast<uint8_t>(t), off};
        }
    }
    return best;
}

}  // namespace

// A pattern delay EEy plays the row's ticks y + 1 times. We make the row
// that much longer with a speed change, and set the speed back in the row
// the song goes on to, in a cell without an effect (or where that row sets
// its own speed). Our rows last at most 31 ticks: a longer one gets fewer,
// longer ticks from a slower tempo beside the speed, set back the same way,
// and its slides steeper by as much. Per-tick effects go on over the whole
// row, as in module players; what cannot be written so is dropped.
void Importer::pattern_delay(size_t module_pattern, uint16_t row) {
    // Of several in a row the last counts, EE0 (no delay) too.
    std::optional<uint16_t> at;
    uint8_t delay = 0;
    for (uint16_t ch = 0; ch < h_.channels; ++ch) {
        const ModCell m = read_mod_cell(b_, module_pattern, row, ch, h_.channels);
        if (!is_pattern_delay(m)) continue;
        if (at) tally_.converted("EEy pattern delay (none, or one before another in its row)");
        at = tune_channel(ch);
        delay = m.param & 0x0F;
    }
    if (!at) return;
    const std::string what = "EEy pattern delay";
    if (delay == 0) return tally_.converted(what + " (none, or one before another in its row)");
    const RowVisits* visits = walk_.row(module_pattern, row);
    if (!visits || visits->speed_differs) return tally_.dropped(what);
    const unsigned ticks = (delay + 1u) * visits->speed;
    const RowTiming timing = row_timing(ticks, visits->tempo);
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
        if (delays || !after || after->speed_differs || after->speed_before != visits->speed || after->tempo_before != visits->tempo) {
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
        if (sets_tempo(c) || (!tempo_cell && ch != *at && c.effect == 0 && !(m && ends_loop(*m)))) tempo_cell = &c;
    }
    if (slower && !tempo_cell) return tally_.dropped(what);
    for (uint16_t ch = 0; ch < tune_.channels; ++ch) {
        Cell& c = pattern.at(row, ch);
        if (ch == *at || sets_speed(c)) c = with_effect(c, Effect::set_speed_or_tempo, timing.speed);
        if (slower && &c != tempo_cell) steeper(c, ticks, timing.speed);
    }
    if (slower) *tempo_cell = with_effect(*tempo_cell, Effect::set_speed_or_tempo, timing.tempo);
    for (const auto& [c, value] : restores) *c = with_effect(*c, Effect::set_speed_or_tempo, value);
    tally_.approximated(timing.off_by_ticks > 1 ? what + " (longer than any row)" : what);
}

// A slide over `ticks` ticks made to move as far in `fewer`.
void Importer::steeper(Cell& c, unsigned ticks, unsigned fewer) {
    const auto scaled = [&](int v) { return static_cast<int>(std::lround(double(v) * ticks / fewer)); };
    if (c.effect == letter(Effect::volume_slide)) c.param = static_cast<uint8_t>(std::clamp(scaled(static_cast<int8_t>(c.param)), -128, 127));
    if (c.effect == letter(Effect::slide_up) || c.effect == letter(Effect::slide_down)) c.param = static_cast<uint8_t>(std::min(255, scaled(c.param)));
}

}  // namespace melovra
