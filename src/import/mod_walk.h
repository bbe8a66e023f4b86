#pragma once
// The path a module player takes through a song: from order position 0, row
// by row, following position jumps, pattern breaks and pattern loops as
// module players do and starting over after the song's end, until it comes
// back to a row it has played at the same order position with no loop under
// way. On the way it keeps what a cell's meaning depends on and the module
// does not write down: the channel's last sample number, the sample sounding,
// the sample-offset memory, the volume, the pitch and the speed in force. The
// importer reads a cell by what the path saw when it first reached the cell.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "import/mod_format.h"

namespace melovra {

// What one channel holds when the path reaches one of its cells.
struct ChannelContext {
    uint8_t sample = 0;    // last sample number given on the channel; 0 = none yet
    uint8_t playing = 0;   // sample of the last note struck; 0 = none yet
    uint8_t offset = 0;    // last nonzero 9xx parameter; 0 = none yet
    uint8_t volume = 0;    // 0..64 as a module player holds it
    bool volume_changed = false;  // by an effect since the last note or sample number
    uint16_t period = 0;          // the pitch a module player holds (a finetuned table period); 0 = no note yet
    // The octaves the note sounding lies beyond the table (ModNote::octaves):
    // where nonzero, the importer plays it from a resampled copy.
    int8_t octaves = 0;
    // What the cell's tone portamento (3xx, 5xy) or fine slide (E1y, E2y)
    // asks of our player, whose slides move the period by the same amount on
    // every tick of the row: that amount, negative for a rising pitch (our
    // slide up), chosen so that our period ends the row where the module's
    // does. 0: nothing to do (the target is reached), or no such effect.
    int16_t slide = 0;
    bool differs = false;  // reached again with another sample, offset, volume or pitch state
};

// Where the song goes after a row: an order position and a row.
struct SongPlace {
    uint8_t position = 0;
    uint8_t row = 0;
    bool operator==(const SongPlace&) const = default;
};

struct RowVisits {
    uint8_t speed_before = 0;  // ticks per row on arrival, before the row's own Fxx
    uint8_t speed = 0;         // ticks per row the row lasts (its Fxx applied); a pattern delay repeats them
    uint8_t tempo_before = 0, tempo = 0;  // the same for the tempo (a tick lasts 2.5 / tempo seconds)
    bool speed_differs = false;           // or the tempo
    std::vector<SongPlace> next;  // every place the path went on to from this row
};

// A pattern loop as the path met it at an order position entered at row 0:
// E6y in `row` of `channel` plays rows `start`..`row` y + 1 times. `start` is
// the row of the channel's last E60 in the pattern before it, else row 0.
struct PatternLoop {
    uint8_t row = 0, start = 0, times = 0;  // times = y
    uint16_t channel = 0;
    bool operator==(const PatternLoop&) const = default;
};

// The break or jump a row makes, as module players act on it, channel by
// channel: Bxx names the position and row 0, a Dxx after it (the last one)
// the row; a Dxx alone goes to the next position.
struct RowFlow {
    std::optional<uint8_t> jump, break_row;
};
RowFlow row_flow(std::span<const uint8_t> bytes, size_t pattern, uint16_t row, uint16_t channels);

bool is_pattern_loop(const ModCell& c);
bool is_pattern_delay(const ModCell& c);

class SongWalk {
public:
    // `orders` are the first song-length entries; every pattern they name
    // lies within `bytes`, and so do the sample headers.
    SongWalk(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels);

    // Nothing for a cell or row the path never reaches.
    const ChannelContext* cell(size_t pattern, uint16_t row, uint16_t channel) const;
    const RowVisits* row(size_t pattern, uint16_t row) const;
    // The pattern played at an order position.
    uint8_t pattern_at(SongPlace place) const { return orders_[place.position]; }
    // The loops of each order position, in the order the path met them.
    const std::vector<std::vector<PatternLoop>>& loops() const { return loops_; }
    // Whether the path entered some position with loops at a row other than 0.
    bool loop_entered_midway(uint8_t position) const { return entered_midway_[position]; }
    // Whether the path played a row at an order position, and whether it came
    // to the position there (from another position, or by a jump or break).
    bool played(SongPlace place) const { return played_[place.position * mod_layout::rows + place.row]; }
    bool entered(SongPlace place) const { return entries_[place.position * mod_layout::rows + place.row]; }
    // Whether the path was cut short: loops that never end as module players
    // play them.
    bool endless() const { return endless_; }

private:
    std::vector<uint8_t> orders_;
    uint16_t channels_;
    std::vector<std::optional<ChannelContext>> cells_;  // by (pattern, row, channel)
    std::vector<std::optional<RowVisits>> rows_;        // by (pattern, row)
    std::vector<std::vector<PatternLoop>> loops_;       // by order position
    std::vector<bool> entered_midway_;                  // by order position
    std::vector<bool> played_, entries_;                // by (order position, row)
    bool endless_ = false;
};

}  // namespace melovra
