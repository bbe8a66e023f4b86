#include "import/mod_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fmt/core.h>
#include <optional>

#include "import/mod_format.h"
#include "import/mod_loops.h"
#include "import/mod_notes.h"
#include "import/mod_walk.h"
#include "import/sample_octaves.h"
#include "music/effects.h"
#include "music/tune_format.h"
#include "music/pitch_tables.h"

namespace melovra {

namespace {

using namespace mod_layout;

uint16_t be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

std::string text(std::span<const uint8_t> b, size_t at, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && b[at + i] != 0; ++i) {
        const uint8_t c = b[at + i];
        s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Channels from the tag at 1080; nothing when the tag is not one we read.
std::optional<uint16_t> channels_of(std::string_view tag) {
    if (tag == "M.K." || tag == "M!K!" || tag == "FLT4") return 4;
    if (tag.size() == 4 && tag[0] >= '1' && tag[0] <= '9' && tag.substr(1) == "CHN") return static_cast<uint16_t>(tag[0] - '0');
    if (tag.size() == 4 && tag.substr(2) == "CH" && std::isdigit(static_cast<unsigned char>(tag[0])) &&
        std::isdigit(static_cast<unsigned char>(tag[1]))) {
        const int n = (tag[0] - '0') * 10 + (tag[1] - '0');
        if (n >= 10 && n <= 32) return static_cast<uint16_t>(n);
    }
    return std::nullopt;
}

// Module players pan every group of four channels left, right, right, left;
// our player mixes even channels into a frame's first (left) byte and odd
// ones into its second.
uint16_t tune_channel(uint16_t module_channel) {
    static constexpr uint16_t within_four[] = {0, 1, 3, 2};
    return static_cast<uint16_t>(module_channel / 4 * 4 + within_four[module_channel % 4]);
}
// An odd count is padded with one empty channel, the one that keeps the sides.
uint16_t tune_channels(uint16_t module_channels) { return static_cast<uint16_t>(module_channels + module_channels % 2); }

uint8_t volume_of_sample(std::span<const uint8_t> b, uint8_t number) { return std::min(mod_sample_volume(b, number), max_volume); }

bool is_pattern_delay(const ModCell& c) { return c.effect == 0xE && (c.param >> 4) == 0xE; }
// The cell of a loop's last row: a copy of its pattern breaks there.
bool ends_loop(const ModCell& c) { return is_pattern_loop(c) && (c.param & 0x0F) != 0; }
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

// Counts one cell, module effect or note, under what it became.
class Tally {
public:
    explicit Tally(ImportReport& report) : report_(report) {}
    void converted(const std::string& what) { ++report_.converted[what]; }
    void approximated(const std::string& what) { ++report_.approximated[what]; }
    void counted(const std::string& what, bool approximate) { approximate ? approximated(what) : converted(what); }
    void dropped(const std::string& what) { ++report_.dropped[what]; }

private:
    ImportReport& report_;
};

class Converter {
public:
    // `positions`: the tune's order position of each of the module's.
    Converter(Tally& tally, const std::vector<uint8_t>& positions) : tally_(tally), positions_(positions) {}

    // Sets the cell's effect from the module's effect nibble and parameter.
    // `context` is what the channel held when the song first reached the
    // cell, `visits` what the row was then; nothing for what the song never plays.
    void effect(Cell& cell, const ModCell& m, const ChannelContext* context, const RowVisits* visits) {
        const uint8_t param = m.param, x = param >> 4, y = param & 0x0F;
        switch (m.effect) {
        case 0x0:
            if (param != 0) arpeggio(cell, x, y, visits);
            return;
        case 0x1: set(cell, Effect::slide_up, param, "1xx portamento up", true); return;  // also acts on the first tick
        case 0x2: set(cell, Effect::slide_down, param, "2xx portamento down", true); return;
        case 0x3: glide(cell, context, "3xx tone portamento"); return;
        case 0x4: set(cell, Effect::vibrato, param, "4xy vibrato", false); return;
        case 0x5:
            // One effect a cell: the glide while it has a way to go, then the volume slide.
            if (context && context->slide != 0) return glide(cell, context, "5xy tone portamento + volume slide");
            volume_slide(cell, x, y, "5xy tone portamento + volume slide");
            return;
        case 0x6: volume_slide(cell, x, y, "6xy vibrato + volume slide"); return;
        case 0x7: tally_.dropped("7xy tremolo"); return;
        case 0x8: tally_.dropped("8xx panning"); return;
        case 0x9: sample_offset(cell, m, context); return;
        case 0xA: volume_slide(cell, x, y, "Axy volume slide"); return;
        case 0xB:
            // A jump past the song's end starts it over, in module players as in ours.
            set(cell, Effect::position_jump, param < positions_.size() ? positions_[param] : 0, "Bxx position jump", false);
            return;
        case 0xC: set(cell, Effect::set_volume, std::min<uint8_t>(param, max_volume), "Cxx set volume", false); return;
        case 0xD: {
            // Two decimal digits in the module, a plain row number for us.
            const unsigned row = x * 10u + y;
            set(cell, Effect::pattern_break, static_cast<uint8_t>(row < rows ? row : 0), "Dxy pattern break",
                x > 9 || y > 9 || row >= rows);
            return;
        }
        case 0xE:
            if (x == 0x1) return glide(cell, context, "E1y fine portamento up");
            if (x == 0x2) return glide(cell, context, "E2y fine portamento down");
            // Pattern delays and loops are a row's and the song's matter.
            if (x != 0xE && x != 0x6) tally_.dropped(fmt::format("E{:X}y extended command", x));
            return;
        case 0xF:
            if (param == 0) {
                tally_.dropped("F00 stop");  // our speed 0 would mean 256 ticks a row
                return;
            }
            set(cell, Effect::set_speed_or_tempo, param, param < 32 ? "Fxx set speed" : "Fxx set tempo", false);
            return;
        default: return;
        }
    }

private:
    // Our arpeggio picks its step from the tick counter, which runs speed,
    // speed - 1, ..., 1 within a row: counter mod 3 = 0 the note, 1 the high
    // nibble, 2 the low one. A module player plays the note, x and y on the
    // row's ticks 0, 1, 2 (and again), so tick t here plays step
    // (speed - t) mod 3, which puts the nibbles in an order the row's speed
    // decides; at speeds 3n + 1 and 3n + 2 one of every three ticks keeps the
    // note where the module plays x or y.
    void arpeggio(Cell& cell, uint8_t x, uint8_t y, const RowVisits* visits) {
        const unsigned speed = visits ? visits->speed : 6;
        const bool unsure = visits && visits->speed_differs;
        switch (speed % 3) {
        case 0: set(cell, Effect::arpeggio, static_cast<uint8_t>((y << 4) | x), "0xy arpeggio", unsure); return;
        case 1: set(cell, Effect::arpeggio, y, "0xy arpeggio", unsure || x != 0); return;  // ticks 0, 1, 2: high, note, low
        default: set(cell, Effect::arpeggio, static_cast<uint8_t>(x << 4), "0xy arpeggio", unsure || y != 0); return;  // low, high, note
        }
    }
    // Tone portamento and fine slides: the slide the walk chose for the row.
    void glide(Cell& cell, const ChannelContext* context, const std::string& what) {
        if (!context || context->slide == 0) return tally_.approximated(what);
        const bool up = context->slide < 0;
        set(cell, up ? Effect::slide_up : Effect::slide_down, static_cast<uint8_t>(std::abs(context->slide)), what, true);
    }
    void set(Cell& cell, Effect e, uint8_t param, const std::string& what, bool approximate) {
        cell.effect = letter(e);
        cell.param = param;
        tally_.counted(what, approximate);
    }
    void volume_slide(Cell& cell, uint8_t up, uint8_t down, const std::string& what) {
        // Our slide is one signed step per tick, on the row's first tick too.
        const int step = up ? up : -static_cast<int>(down);
        set(cell, Effect::volume_slide, static_cast<uint8_t>(step), what, true);
    }
    // 9xx moves into the note the cell strikes; 900 uses the channel's last
    // offset again. Without a note a module player only remembers it.
    void sample_offset(Cell& cell, const ModCell& m, const ChannelContext* context) {
        const bool again = m.param == 0;
        const uint8_t units = again ? (context ? context->offset : 0) : m.param;
        const std::string what = again ? "900 sample offset (the last one again)" : "9xx sample offset";
        if (m.period == 0 || units == 0) {
            tally_.counted(what, again && context && context->differs);
            return;
        }
        // Module offsets count 256 bytes, ours 1,000.
        const unsigned bytes = units * 256u;
        set(cell, Effect::sample_offset, static_cast<uint8_t>((bytes + 500) / 1000), what,
            bytes % 1000 != 0 || (again && context->differs));
    }

    Tally& tally_;
    const std::vector<uint8_t>& positions_;
};

struct ModHeader {
    uint16_t channels = 0;
    std::vector<uint8_t> orders;  // the song-length entries the song plays
    size_t stored_patterns = 0;   // up to the highest of all 128 entries, as module players count them
};

std::optional<uint16_t> channels_of(std::span<const uint8_t> b) {
    if (b.size() < tag_offset + tag_size) return std::nullopt;
    return channels_of(std::string_view(reinterpret_cast<const char*>(b.data() + tag_offset), tag_size));
}

ModHeader read_header(std::span<const uint8_t> b) {
    if (b.size() < pattern_data_offset) throw ImportError("not a 31-sample module: too short");
    const auto channels = channels_of(b);
    if (!channels) throw ImportError("not a 31-sample module: unknown tag at offset 1080");
    const uint8_t song_length = b[song_length_offset];
    if (song_length == 0 || song_length > order_table_size) throw ImportError("module has an invalid song length");
    ModHeader h;
    h.channels = *channels;
    h.orders.assign(b.begin() + order_table_offset, b.begin() + order_table_offset + song_length);
    h.stored_patterns = *std::max_element(b.begin() + order_table_offset, b.begin() + order_table_offset + order_table_size) + 1u;
    if (b.size() < pattern_data_offset + h.stored_patterns * pattern_bytes(h.channels)) {
        throw ImportError("module is truncated in its patterns");
    }
    return h;
}

// The song's patterns in order of first use: the tune's pattern number of
// each module pattern the order list names, and the module pattern of each
// tune pattern.
struct UsedPatterns {
    std::vector<std::optional<uint8_t>> number;
    std::vector<size_t> module_pattern;
};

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

class Importer {
public:
    Importer(std::span<const uint8_t> bytes, const ModHeader& header, ImportResult& result)
        : b_(bytes), h_(header), tune_(result.tune), report_(result.report), tally_(report_),
          walk_(bytes, header.orders, header.channels), convert_(tally_, plan_.positions) {}

    // After the samples are read: notes beyond the table take free slots for copies of them.
    void patterns() {
        tune_.channels = tune_channels(h_.channels);
        for (uint16_t c = 0; c < h_.channels; ++c) report_.channel_map.push_back(tune_channel(c));
        report_.padding_channels = static_cast<uint16_t>(tune_.channels - h_.channels);
        used_ = used_patterns(h_, tune_.channels);
        report_.unused_patterns = static_cast<unsigned>(h_.stored_patterns - used_.module_pattern.size());
        const size_t fits = tune_layout::pattern_window / tune_layout::pattern_size(tune_.channels);
        plan_ = plan_orders(b_, h_.orders, h_.channels, walk_, fits - used_.module_pattern.size());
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
        for (const OrderEntry& e : plan_.entries) {
            tune_.orders.push_back(static_cast<uint8_t>(e.copy ? first_copy + *e.copy : *used_.number[e.module_pattern]));
        }
    }

private:
    TunePattern& tune_pattern(size_t module_pattern) { return tune_.patterns[*used_.number[module_pattern]]; }
    // The module cell that went to tune channel `ch`; nothing for a padding channel.
    std::optional<ModCell> module_cell(size_t pattern, uint16_t row, uint16_t ch) const {
        const uint16_t module_channel = tune_channel(ch);  // the mapping is its own inverse
        if (module_channel >= h_.channels) return std::nullopt;
        return read_mod_cell(b_, pattern, row, module_channel, h_.channels);
    }

    // Sample numbers any cell names: a slot that is empty but named makes a
    // silent note, so only the others may take copies of samples.
    void mark_named_samples() {
        for (const size_t p : used_.module_pattern) {
            for (uint16_t row = 0; row < rows; ++row) {
                for (uint16_t ch = 0; ch < h_.channels; ++ch) {
                    const uint8_t n = read_mod_cell(b_, p, row, ch, h_.channels).sample;
                    if (n != 0 && n <= max_sample) named_[n - 1u] = true;
                }
            }
        }
    }

    void cell(Cell& cell, size_t pattern, uint16_t row, uint16_t ch) {
        const ModCell m = read_mod_cell(b_, pattern, row, ch, h_.channels);
        const ChannelContext* context = walk_.cell(pattern, row, ch);
        const RowVisits* visits = walk_.row(pattern, row);
        const uint8_t sample = m.sample <= max_sample ? m.sample : 0;
        if (m.period != 0 && (m.effect == 0x3 || m.effect == 0x5) && context && context->period != 0) {
            // The note sounding glides to this one and is not struck again;
            // a sample number sets the sample's volume, where the cell has room.
            convert_.effect(cell, m, context, visits);
            if (sample != 0 && cell.effect == 0) cell = with_effect(cell, Effect::set_volume, volume_of_sample(b_, sample));
            return;
        }
        if (m.period != 0) {
            note(cell, m.period, sample != 0 ? sample : context ? context->sample : 0);
            convert_.effect(cell, m, context, visits);
            if (sample == 0) held_volume(cell, m, context);
        } else if (sample != 0) {
            sample_without_note(cell, m, sample, context, visits);
        } else {
            convert_.effect(cell, m, context, visits);
        }
    }

    // The note on our table. Beyond its three octaves a copy of the sample
    // resampled by as many octaves plays it from the table, where a slot is
    // free for the copy; otherwise the note moves to the table's end.
    void note(Cell& cell, uint16_t period, uint8_t sample) {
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
                return;
            }
        }
        const uint16_t index = n.octaves > 0 ? notes_per_row - 1u : n.octaves < 0 ? 0 : n.index;
        cell.period = period_at(0, index);
        if (cell.period != period) ++report_.unmatched_periods;
        if (sounds && (n.octaves != 0 || !n.in_reach)) ++report_.moved_notes;
    }

    // The slot of `sample` resampled by `octaves`, made the first time; nothing when no slot is free.
    std::optional<uint8_t> octave_copy(uint8_t sample, int8_t octaves) {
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

    // A note without a sample number strikes the channel's last sample at
    // the volume the channel holds; ours strike at the sample's, so a volume
    // an effect changed is written as Cxx where the cell has room for it.
    void held_volume(Cell& cell, const ModCell& m, const ChannelContext* context) {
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

    // A sample number without a note sets the channel's volume to the
    // sample's and lets the note sound on. A different sample than the one
    // sounding replaces it at the same pitch (module players do so when the
    // old one ends its loop; we restart the new one at once).
    void sample_without_note(Cell& cell, const ModCell& m, uint8_t sample, const ChannelContext* context, const RowVisits* visits) {
        const std::string what = "sample number without note";
        if (context && context->playing != 0 && context->playing != sample) {
            cell.sample = sample;
            tally_.approximated(what + " (another sample)");
            convert_.effect(cell, m, context, visits);
            return;
        }
        convert_.effect(cell, m, context, visits);
        if (cell.effect == 0 && !is_pattern_delay(m) && !ends_loop(m)) {
            cell.effect = letter(Effect::set_volume);
            cell.param = volume_of_sample(b_, sample);
            tally_.converted(what);
        } else {
            tally_.counted(what, cell.effect != letter(Effect::set_volume));
        }
    }

    // Module players act once on a row's breaks and jumps, where the last of
    // them leads (row_flow). Ours act on each in channel order, and our
    // channels are not in the module's order: keep one pair that lands there,
    // a jump to the position before, then a break in a later channel.
    void merge_breaks(TunePattern& pattern, size_t module_pattern, uint16_t row) {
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
    static Cell with_effect(Cell c, Effect e, uint8_t param) {
        c.effect = letter(e);
        c.param = param;
        return c;
    }

    // A pattern delay EEy plays the row's ticks y + 1 times. We make the row
    // that much longer with a speed change, and set the speed back in the row
    // the song goes on to, in a cell without an effect (or where that row sets
    // its own speed). Our rows last at most 31 ticks: a longer one gets fewer,
    // longer ticks from a slower tempo beside the speed, set back the same way,
    // and its slides steeper by as much. Per-tick effects go on over the whole
    // row, as in module players; what cannot be written so is dropped.
    void pattern_delay(size_t module_pattern, uint16_t row) {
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
    static void steeper(Cell& c, unsigned ticks, unsigned fewer) {
        const auto scaled = [&](int v) { return static_cast<int>(std::lround(double(v) * ticks / fewer)); };
        if (c.effect == letter(Effect::volume_slide)) c.param = static_cast<uint8_t>(std::clamp(scaled(static_cast<int8_t>(c.param)), -128, 127));
        if (c.effect == letter(Effect::slide_up) || c.effect == letter(Effect::slide_down)) c.param = static_cast<uint8_t>(std::min(255, scaled(c.param)));
    }

    std::span<const uint8_t> b_;
    const ModHeader& h_;
    TuneSpec& tune_;
    ImportReport& report_;
    Tally tally_;
    SongWalk walk_;
    OrderPlan plan_;
    Converter convert_;
    UsedPatterns used_;
    std::array<bool, tune_layout::sample_slots> named_{};
    std::map<std::pair<uint8_t, int8_t>, uint8_t> octave_copies_;  // (sample, octaves) -> slot
};

void read_samples(std::span<const uint8_t> b, size_t data, TuneSpec& tune, ImportReport& report) {
    for (uint8_t n = 1; n <= tune_layout::sample_slots; ++n) {
        const size_t h = sample_header_offset + (n - 1u) * sample_header_size;
        const size_t length = be16(b, h + sample_length_words) * 2u;
        const uint8_t finetune = b[h + sample_finetune] & 0x0F;  // 0..7 up, 8..15 down: our row numbering too
        const size_t loop_start = be16(b, h + sample_loop_start_words) * 2u;
        const size_t loop_length = be16(b, h + sample_loop_length_words) * 2u;
        const size_t available = data < b.size() ? std::min(length, b.size() - data) : 0;
        if (length == 0) continue;
        if (available < length) {
            ++report.short_samples;
            report.missing_sample_bytes += length - available;
        }
        TuneSample sample;
        sample.name = text(b, h, sample_name_size);
        sample.volume = volume_of_sample(b, n);
        sample.finetune = finetune;
        size_t keep = available;
        if (loop_length > 2 && loop_start < available) {
            // Our loops end at the sample's end: what follows the loop is never heard.
            const size_t loop_end = std::min(loop_start + loop_length, available);
            if (loop_end < keep) ++report.truncated_samples;
            keep = loop_end;
            sample.loop_start = static_cast<uint32_t>(loop_start);
        }
        sample.data.resize(keep);
        std::transform(b.begin() + static_cast<std::ptrdiff_t>(data), b.begin() + static_cast<std::ptrdiff_t>(data + keep),
                       sample.data.begin(), [](uint8_t v) { return static_cast<int8_t>(v); });
        data += length;
        if (!sample.data.empty()) tune.samples[n - 1u] = std::move(sample);
    }
}

}  // namespace

bool is_module(std::span<const uint8_t> bytes) { return channels_of(bytes).has_value(); }

unsigned ImportReport::total_dropped() const {
    unsigned n = 0;
    for (const auto& [what, count] : dropped) n += count;
    return n;
}

ImportResult import_mod(std::span<const uint8_t> b) {
    const ModHeader header = read_header(b);
    ImportResult result;
    result.tune.title = text(b, 0, title_size);
    read_samples(b, pattern_data_offset + header.stored_patterns * pattern_bytes(header.channels), result.tune, result.report);
    Importer(b, header, result).patterns();
    return result;
}

}  // namespace melovra
