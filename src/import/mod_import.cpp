#include "import/mod_import.h"

#include <algorithm>
#include <fmt/core.h>

#include "import/mod_importer.h"
#include "import/mod_notes.h"
#include "import/mod_samples.h"
#include "import/sample_octaves.h"
#include "music/pitch_tables.h"

namespace melovra {

using namespace mod_layout;

namespace {

// An odd count is padded with one empty channel, the one that keeps the sides.
uint16_t tune_channels(uint16_t module_channels) { return static_cast<uint16_t>(module_channels + module_channels % 2); }

UsedPatterns used_patterns(const ModHeader& h, uint16_t channels) {
    UsedPatterns used;
    used.number.resize(h.stored_patterns);
    for (const uint8_t p : h.orders) {
        if (used.number[p]) continue;
        used.number[p] = static_cast<uint8_t>(used.module_pattern.size());
        used.module_pattern.push_back(p);
    }
    const size_t fits = tune_layout::pattern_window / tune_layout::pattern_size(channels);
    if (used.module_pattern.size() > fits) {
        throw ImportError(fmt::format("module's song uses {} patterns of {} channels; the player reaches only {} of them",
                                      used.module_pattern.size(), h.channels, fits));
    }
    return used;
}

}  // namespace

void Importer::patterns() {
    tune_.channels = tune_channels(h_.channels);
    for (uint16_t c = 0; c < h_.channels; ++c) report_.channel_map.push_back(tune_channel(c));
    report_.padding_channels = static_cast<uint16_t>(tune_.channels - h_.channels);
    used_ = used_patterns(h_, tune_.channels);
    report_.unused_patterns = static_cast<unsigned>(h_.stored_patterns - used_.module_pattern.size());
    const size_t fits = tune_layout::pattern_window / tune_layout::pattern_size(tune_.channels);
    plan_ = plan_orders_with_delays(b_, h_.orders, h_.channels, walk_, fits - used_.module_pattern.size(),
                                    long_delays(b_, h_.orders, h_.channels, walk_));
    for (unsigned i = 0; i < plan_.loops_carried; ++i) tally_.converted("E6y pattern loop (by pattern copies)");
    for (unsigned i = 0; i < plan_.loops_dropped; ++i) tally_.dropped("E6y pattern loop");
    mark_named_samples();
    for (const size_t p : used_.module_pattern) {
        TunePattern& pattern = tune_.add_pattern();
        for (uint16_t row = 0; row < rows; ++row) {
            for (uint16_t ch = 0; ch < h_.channels; ++ch) cell(pattern.at(row, tune_channel(ch)), p, row, ch);
            merge_breaks(pattern, p, row);
        }
    }
    for (const size_t p : used_.module_pattern) {
        for (uint16_t row = 0; row < rows; ++row) pattern_delay(p, row);
    }
    const size_t first_copy = tune_.patterns.size();
    for (const LoopCopy& c : plan_.copies) {
        TunePattern copy = tune_pattern(c.module_pattern);
        Cell& at = copy.at(c.loop.row, tune_channel(c.loop.channel));
        at = with_effect(at, Effect::pattern_break, c.loop.start);
        tune_.patterns.push_back(std::move(copy));
    }
    const size_t first_delay_copy = tune_.patterns.size();
    for (const DelayCopy& d : plan_.delay_copies) tune_.patterns.push_back(delay_copy(d));
    for (const OrderEntry& e : plan_.entries) {
        const size_t number = e.copy         ? first_copy + *e.copy
                              : e.delay_copy ? first_delay_copy + *e.delay_copy
                                             : *used_.number[e.module_pattern];
        tune_.orders.push_back(static_cast<uint8_t>(number));
    }
}

// Sample numbers any cell names: a slot that is empty but named makes a
// silent note, so only the others may take copies of samples.
void Importer::mark_named_samples() {
    for (const size_t p : used_.module_pattern) {
        for (uint16_t row = 0; row < rows; ++row) {
            for (uint16_t ch = 0; ch < h_.channels; ++ch) {
                const uint8_t n = read_mod_cell(b_, p, row, ch, h_.channels).sample;
                if (n != 0 && n <= max_sample) named_[n - 1u] = true;
            }
        }
    }
}

void Importer::cell(Cell& cell, size_t pattern, uint16_t row, uint16_t ch) {
    const ModCell m = read_mod_cell(b_, pattern, row, ch, h_.channels);
    const ChannelContext* context = walk_.cell(pattern, row, ch);
    const RowVisits* visits = walk_.row(pattern, row);
    const uint8_t sample = m.sample <= max_sample ? m.sample : 0;
    if (m.period != 0 && (m.effect == 0x3 || m.effect == 0x5) && context && context->period != 0) {
        // The note sounding glides to this one and is not struck again;
        // a sample number sets the sample's volume, where the cell has room.
        convert_.effect(cell, m, context, visits, copy_octaves(context));
        if (sample != 0 && cell.effect == 0) cell = with_effect(cell, Effect::set_volume, volume_of_sample(b_, sample));
        return;
    }
    if (m.period != 0) {
        const int8_t octaves = note(cell, m.period, sample != 0 ? sample : context ? context->sample : 0);
        convert_.effect(cell, m, context, visits, octaves);
        if (sample == 0) held_volume(cell, m, context);
    } else if (sample != 0) {
        sample_without_note(cell, m, sample, context, visits);
    } else {
        convert_.effect(cell, m, context, visits, copy_octaves(context));
    }
}

// The note on our table. Beyond its three octaves a copy of the sample
// resampled by as many octaves plays it from the table, where a slot is
// free for the copy; otherwise the note moves to the table's end. Returns
// the octaves of the copy it plays, 0 for none.
int8_t Importer::note(Cell& cell, uint16_t period, uint8_t sample) {
    const ModNote n = mod_note(period);
    const bool sounds = sample != 0 && tune_.samples[sample - 1u].has_value();
    cell.sample = sample;
    if (n.octaves != 0 && sounds) {
        if (const auto copy = octave_copy(sample, n.octaves)) {
            cell.period = period_at(0, n.index);
            cell.sample = *copy;
            if (!n.exact) ++report_.unmatched_periods;
            if (!n.in_reach) ++report_.moved_notes;
            tally_.approximated("note beyond the table (a resampled copy)");
            return n.octaves;
        }
    }
    const uint16_t index = n.octaves > 0 ? notes_per_row - 1u : n.octaves < 0 ? 0 : n.index;
    cell.period = period_at(0, index);
    if (cell.period != period) ++report_.unmatched_periods;
    if (sounds && (n.octaves != 0 || !n.in_reach)) ++report_.moved_notes;
    return 0;
}

// The octaves of the copy the channel's sounding note plays from; 0 when it
// plays its sample itself (or no copy had room: the note was moved).
int8_t Importer::copy_octaves(const ChannelContext* context) {
    if (!context || context->octaves == 0 || context->playing == 0 || !tune_.samples[context->playing - 1u]) return 0;
    return octave_copy(context->playing, context->octaves) ? context->octaves : 0;
}

// The slot of `sample` resampled by `octaves`, made the first time; nothing when no slot is free.
std::optional<uint8_t> Importer::octave_copy(uint8_t sample, int8_t octaves) {
    const auto key = std::pair{sample, octaves};
    if (const auto it = octave_copies_.find(key); it != octave_copies_.end()) return it->second;
    for (uint8_t slot = 0; slot < tune_layout::sample_slots; ++slot) {
        if (named_[slot] || tune_.samples[slot]) continue;
        tune_.samples[slot] = resampled_by_octaves(*tune_.samples[sample - 1u], octaves);
        ++report_.octave_copies;
        return octave_copies_[key] = static_cast<uint8_t>(slot + 1u);
    }
    return std::nullopt;
}

// the volume the channel holds; ours strike at the sample's, so a volume
// an effect changed is written as Cxx where the cell has room for it.
void Importer::held_volume(Cell& cell, const ModCell& m, const ChannelContext* context) {
    const std::string what = "note without sample number";
    if (!context) return;  // a row the song never plays
    if (context->sample == 0) return tally_.converted(what + " (no sample yet: silent)");
    if (!context->volume_changed || m.effect == 0xC) return tally_.counted(what, context->differs);
    if (cell.effect == 0 && !is_pattern_delay(m) && !ends_loop(m)) {
        cell = with_effect(cell, Effect::set_volume, context->volume);
        return tally_.counted(what + " (held volume)", context->differs);
    }
    tally_.approximated(what);
}

// sample's and lets the note sound on. A different sample than the one
// sounding replaces it at the same pitch (module players do so when the
// old one ends its loop; we restart the new one at once).
void Importer::sample_without_note(Cell& cell, const ModCell& m, uint8_t sample, const ChannelContext* context,
                                   const RowVisits* visits) {
    const std::string what = "sample number without note";
    const int8_t octaves = copy_octaves(context);
    if (context && context->playing != 0 && context->playing != sample) {
        // A note sounding from a resampled copy goes on from the new sample's copy.
        const auto copy = octaves != 0 && tune_.samples[sample - 1u] ? octave_copy(sample, octaves) : std::nullopt;
        cell.sample = copy ? *copy : sample;
        tally_.approximated(what + " (another sample)");
        convert_.effect(cell, m, context, visits, octaves);
        return;
    }
    convert_.effect(cell, m, context, visits, octaves);
    if (cell.effect == 0 && !is_pattern_delay(m) && !ends_loop(m)) {
        cell.effect = letter(Effect::set_volume);
        cell.param = volume_of_sample(b_, sample);
        tally_.converted(what);
    } else {
        tally_.counted(what, cell.effect != letter(Effect::set_volume));
    }
}

// them leads (row_flow). Ours act on each in channel order, and our
// channels are not in the module's order: keep one pair that lands there,
// a jump to the position before, then a break in a later channel.
void Importer::merge_breaks(TunePattern& pattern, size_t module_pattern, uint16_t row) {
    std::vector<uint16_t> cells;
    for (uint16_t ch = 0; ch < tune_.channels; ++ch) {
        const uint8_t e = pattern.at(row, ch).effect;
        if (e == letter(Effect::position_jump) || e == letter(Effect::pattern_break)) cells.push_back(ch);
    }
    if (cells.size() < 2) return;
    const RowFlow flow = row_flow(b_, module_pattern, row, h_.channels);
    const size_t length = plan_.entries.size();
    for (const uint16_t ch : cells) pattern.at(row, ch).effect = pattern.at(row, ch).param = 0;
    Cell& last = pattern.at(row, cells.back());
    const size_t to = flow.jump && *flow.jump < plan_.positions.size() ? plan_.positions[*flow.jump] : 0;
    if (flow.jump && flow.break_row) {
        pattern.at(row, cells.front()) = with_effect(pattern.at(row, cells.front()), Effect::position_jump,
                                                     static_cast<uint8_t>((to + length - 1) % length));
        last = with_effect(last, Effect::pattern_break, *flow.break_row);
    } else if (flow.jump) {
        last = with_effect(last, Effect::position_jump, static_cast<uint8_t>(to));
    } else {
        last = with_effect(last, Effect::pattern_break, *flow.break_row);
    }
    tally_.converted("Bxx/Dxx: several in one row, merged");
}

unsigned ImportReport::total_dropped() const {
    unsigned n = 0;
    for (const auto& [what, count] : dropped) n += count;
    return n;
}

ImportResult import_mod(std::span<const uint8_t> b) {
    const ModHeader header = read_header(b);
    ImportResult result;
    result.tune.title = mod_text(b, 0, title_size);
    read_samples(b, pattern_data_offset + header.stored_patterns * pattern_bytes(header.channels), result.tune, result.report);
    Importer(b, header, result).patterns();
    return result;
}

}  // namespace melovra
