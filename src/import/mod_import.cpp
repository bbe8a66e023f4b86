#include "import/mod_import.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fmt/core.h>
#include <optional>

#include "import/mod_format.h"
#include "music/effects.h"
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
    if (tag.size() == 4 && tag[0] >= '1' && tag[0] <= '8' && tag.substr(1) == "CHN") return static_cast<uint16_t>(tag[0] - '0');
    if (tag.size() == 4 && tag.substr(2) == "CH" && std::isdigit(static_cast<unsigned char>(tag[0])) &&
        std::isdigit(static_cast<unsigned char>(tag[1]))) {
        const int n = (tag[0] - '0') * 10 + (tag[1] - '0');
        if (n >= 10 && n <= 32) return static_cast<uint16_t>(n);
    }
    return std::nullopt;
}

// The finetune-0 table entry nearest to a module period; `exact` tells
// whether it was on the table.
uint16_t nearest_period(uint16_t period, bool& exact) {
    uint16_t best = period_at(0, 0);
    for (uint16_t i = 0; i < notes_per_row; ++i) {
        const uint16_t p = period_at(0, i);
        if (std::abs(p - period) < std::abs(best - period)) best = p;
    }
    exact = best == period;
    return best;
}

class Converter {
public:
    explicit Converter(ImportReport& report) : report_(report) {}

    // Sets the cell's effect from the module's effect nibble and parameter.
    void effect(Cell& cell, uint8_t fx, uint8_t param) {
        const uint8_t x = param >> 4, y = param & 0x0F;
        switch (fx) {
        case 0x0:
            if (param == 0) return;
            // After a row's first tick our arpeggio plays the low nibble first
            // (at speeds divisible by 3), a module the high one: swap them.
            set(cell, Effect::arpeggio, static_cast<uint8_t>((y << 4) | x), "0xy arpeggio", false);
            return;
        case 0x1: set(cell, Effect::slide_up, param, "1xx portamento up", true); return;   // also acts on the first tick
        case 0x2: set(cell, Effect::slide_down, param, "2xx portamento down", true); return;
        case 0x3: drop("3xx tone portamento"); return;
        case 0x4: set(cell, Effect::vibrato, param, "4xy vibrato", false); return;
        case 0x5: volume_slide(cell, x, y, "5xy tone portamento + volume slide"); return;
        case 0x6: volume_slide(cell, x, y, "6xy vibrato + volume slide"); return;
        case 0x7: drop("7xy tremolo"); return;
        case 0x8: drop("8xx panning"); return;
        case 0x9: {
            // Module offsets count 256 bytes, ours 1,000.
            const unsigned bytes = param * 256u;
            set(cell, Effect::sample_offset, static_cast<uint8_t>((bytes + 500) / 1000), "9xx sample offset", bytes % 1000 != 0);
            return;
        }
        case 0xA: volume_slide(cell, x, y, "Axy volume slide"); return;
        case 0xB: set(cell, Effect::position_jump, param, "Bxx position jump", false); return;
        case 0xC: set(cell, Effect::set_volume, std::min(param, max_volume), "Cxx set volume", false); return;
        case 0xD: {
            // Two decimal digits in the module, a plain row number for us.
            const unsigned row = x * 10u + y;
            set(cell, Effect::pattern_break, static_cast<uint8_t>(row < rows ? row : 0), "Dxy pattern break", x > 9 || y > 9 || row >= rows);
            return;
        }
        case 0xE: drop(fmt::format("E{:X}y extended command", x)); return;
        case 0xF:
            if (param == 0) {
                drop("F00 stop");  // our speed 0 would mean 256 ticks a row
                return;
            }
            set(cell, Effect::set_speed_or_tempo, param, param < 32 ? "Fxx set speed" : "Fxx set tempo", false);
            return;
        default: return;
        }
    }

private:
    void set(Cell& cell, Effect effect, uint8_t param, const std::string& what, bool approximate) {
        cell.effect = letter(effect);
        cell.param = param;
        ++(approximate ? report_.approximated : report_.converted)[what];
    }
    void volume_slide(Cell& cell, uint8_t up, uint8_t down, const std::string& what) {
        // Our slide is one signed step per tick, on the row's first tick too.
        const int step = up ? up : -static_cast<int>(down);
        set(cell, Effect::volume_slide, static_cast<uint8_t>(step), what, true);
    }
    void drop(const std::string& what) { ++report_.dropped[what]; }

    ImportReport& report_;
};

}  // namespace

unsigned ImportReport::total_dropped() const {
    unsigned n = 0;
    for (const auto& [what, count] : dropped) n += count;
    return n;
}

ImportResult import_mod(std::span<const uint8_t> b) {
    if (b.size() < pattern_data_offset) throw ImportError("not a 31-sample module: too short");
    const std::string tag(reinterpret_cast<const char*>(b.data() + tag_offset), tag_size);
    const auto channels = channels_of(tag);
    if (!channels) throw ImportError("not a 31-sample module: unknown tag at offset 1080");
    const uint8_t song_length = b[song_length_offset];
    if (song_length == 0 || song_length > order_table_size) throw ImportError("module has an invalid song length");

    uint8_t highest = 0;
    for (size_t i = 0; i < order_table_size; ++i) highest = std::max(highest, b[order_table_offset + i]);
    const size_t pattern_count = highest + 1u;
    const size_t mod_pattern_size = rows * *channels * mod_cell_size;
    if (pattern_count * tune_layout::pattern_size(*channels) > tune_layout::pattern_window) {
        throw ImportError(fmt::format("module has {} patterns of {} channels; the player reaches only {} of them",
                                      pattern_count, *channels, tune_layout::pattern_window / tune_layout::pattern_size(*channels)));
    }
    if (b.size() < pattern_data_offset + pattern_count * mod_pattern_size) throw ImportError("module is truncated in its patterns");

    ImportResult result;
    TuneSpec& tune = result.tune;
    tune.title = text(b, 0, title_size);
    tune.channels = *channels;
    tune.orders.assign(b.begin() + order_table_offset, b.begin() + order_table_offset + song_length);

    Converter convert(result.report);
    for (size_t p = 0; p < pattern_count; ++p) {
        TunePattern& pattern = tune.add_pattern();
        for (uint16_t row = 0; row < rows; ++row) {
            for (uint16_t ch = 0; ch < *channels; ++ch) {
                const size_t at = pattern_data_offset + p * mod_pattern_size + (row * *channels + ch) * mod_cell_size;
                const uint8_t sample = static_cast<uint8_t>((b[at] & 0xF0) | (b[at + 2] >> 4));
                const uint16_t period = static_cast<uint16_t>(((b[at] & 0x0F) << 8) | b[at + 1]);
                Cell& cell = pattern.at(row, ch);
                if (sample >= 1 && sample <= tune_layout::sample_slots) {
                    cell.sample = sample;
                    if (period != 0) {
                        bool exact = false;
                        cell.period = nearest_period(period, exact);
                        if (!exact) ++result.report.unmatched_periods;
                    }
                }
                convert.effect(cell, b[at + 2] & 0x0F, b[at + 3]);
            }
        }
    }

    size_t data = pattern_data_offset + pattern_count * mod_pattern_size;
    for (uint8_t n = 1; n <= tune_layout::sample_slots; ++n) {
        const size_t h = sample_header_offset + (n - 1u) * sample_header_size;
        const size_t length = be16(b, h + sample_length_words) * 2u;
        const uint8_t finetune = b[h + sample_finetune] & 0x0F;  // 0..7 up, 8..15 down: our row numbering too
        const uint8_t volume = std::min<uint8_t>(b[h + sample_volume], 64);
        const size_t loop_start = be16(b, h + sample_loop_start_words) * 2u;
        const size_t loop_length = be16(b, h + sample_loop_length_words) * 2u;
        const size_t available = data < b.size() ? std::min(length, b.size() - data) : 0;
        if (length == 0) continue;
        TuneSample sample;
        sample.name = text(b, h, sample_name_size);
        sample.volume = volume;
        sample.finetune = finetune;
        size_t keep = available;
        if (loop_length > 2 && loop_start < available) {
            // Our loops end at the sample's end: what follows the loop is never heard.
            const size_t loop_end = std::min(loop_start + loop_length, available);
            if (loop_end < keep) ++result.report.truncated_samples;
            keep = loop_end;
            sample.loop_start = static_cast<uint32_t>(loop_start);
        }
        sample.data.resize(keep);
        std::transform(b.begin() + static_cast<std::ptrdiff_t>(data), b.begin() + static_cast<std::ptrdiff_t>(data + keep),
                       sample.data.begin(), [](uint8_t v) { return static_cast<int8_t>(v); });
        data += length;
        if (!sample.data.empty()) tune.samples[n - 1u] = std::move(sample);
    }
    return result;
}

}  // namespace melovra
