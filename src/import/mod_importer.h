#pragma once
// The importer's state over one module: the song walk, the order plan, the
// tune being written and the summary's counts. Its steps live in the files
// of their ideas: cells and notes (mod_import.cpp), pattern delays
// (mod_delays.cpp).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "import/mod_delays.h"
#include "import/mod_effects.h"
#include "import/mod_header.h"
#include "import/mod_import.h"
#include "import/mod_loops.h"
#include "import/mod_tally.h"
#include "import/mod_walk.h"
#include "music/tune_format.h"

namespace melovra {

// Module players pan every group of four channels left, right, right, left;
// our player mixes even channels into a frame's first (left) byte and odd
// ones into its second.
inline uint16_t tune_channel(uint16_t module_channel) {
    constexpr uint16_t within_four[] = {0, 1, 3, 2};
    return static_cast<uint16_t>(module_channel / 4 * 4 + within_four[module_channel % 4]);
}

// The cell of a loop's last row: a copy of its pattern breaks there.
inline bool ends_loop(const ModCell& c) { return is_pattern_loop(c) && (c.param & 0x0F) != 0; }

// The song's patterns in order of first use: the tune's pattern number of
// each module pattern the order list names, and the module pattern of each
// tune pattern.
struct UsedPatterns {
    std::vector<std::optional<uint8_t>> number;
    std::vector<size_t> module_pattern;
};

class Importer {
public:
    Importer(std::span<const uint8_t> bytes, const ModHeader& header, ImportResult& result)
        : b_(bytes),
          h_(header),
          tune_(result.tune),
          report_(result.report),
          tally_(report_),
          walk_(bytes, header.orders, header.channels),
          convert_(tally_, plan_.positions) {}

    // After the samples are read: notes beyond the table take free slots for copies of them.
    void patterns();

private:
    TunePattern& tune_pattern(size_t module_pattern) { return tune_.patterns[*used_.number[module_pattern]]; }
    // The module cell that went to tune channel `ch`; nothing for a padding channel.
    std::optional<ModCell> module_cell(size_t pattern, uint16_t row, uint16_t ch) const {
        const uint16_t module_channel = tune_channel(ch);  // the mapping is its own inverse
        if (module_channel >= h_.channels) return std::nullopt;
        return read_mod_cell(b_, pattern, row, module_channel, h_.channels);
    }

    void mark_named_samples();
    void cell(Cell& cell, size_t pattern, uint16_t row, uint16_t ch);
    int8_t note(Cell& cell, uint16_t period, uint8_t sample);
    int8_t copy_octaves(const ChannelContext* context);
    std::optional<uint8_t> octave_copy(uint8_t sample, int8_t octaves);
    void held_volume(Cell& cell, const ModCell& m, const ChannelContext* context);
    void sample_without_note(Cell& cell, const ModCell& m, uint8_t sample, const ChannelContext* context,
                             const RowVisits* visits);
    void merge_breaks(TunePattern& pattern, size_t module_pattern, uint16_t row);
    void pattern_delay(size_t module_pattern, uint16_t row);
    TunePattern delay_copy(const DelayCopy& d);
    static void steeper(Cell& c, double ticks, unsigned fewer);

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

}  // namespace melovra
