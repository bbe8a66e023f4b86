#include "import/mod_effects.h"

#include <fmt/core.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace melovra {

using namespace mod_layout;

namespace {

// A period amount (a slide's step, a vibrato's depth) for a note played from
// a resampled copy: our period is the module's times 2^octaves (octaves > 0
// for notes above the table), so the same change of pitch takes 2^octaves
// times the period units.
double on_copy(unsigned amount, int8_t octaves) { return std::ldexp(double(amount), octaves); }

}  // namespace

void Converter::effect(Cell& cell, const ModCell& m, const ChannelContext* context, const RowVisits* visits,
                       int8_t octaves) {
    const uint8_t param = m.param, x = param >> 4, y = param & 0x0F;
    switch (m.effect) {
    case 0x0:
        if (param != 0) arpeggio(cell, x, y, visits);
        return;
    case 0x1:
        slide(cell, Effect::slide_up, param, octaves, "1xx portamento up");
        return;  // also acts on the first tick
    case 0x2:
        slide(cell, Effect::slide_down, param, octaves, "2xx portamento down");
        return;
    case 0x3:
        glide(cell, context, octaves, "3xx tone portamento");
        return;
    case 0x4:
        vibrato(cell, param, octaves);
        return;
    case 0x5:
        // One effect a cell: the glide while it has a way to go, then the volume slide.
        if (context && context->slide != 0) return glide(cell, context, octaves, "5xy tone portamento + volume slide");
        volume_slide(cell, x, y, "5xy tone portamento + volume slide");
        return;
    case 0x6:
        volume_slide(cell, x, y, "6xy vibrato + volume slide");
        return;
    case 0x7:
        tally_.dropped("7xy tremolo");
        return;
    case 0x8:
        tally_.dropped("8xx panning");
        return;
    case 0x9:
        sample_offset(cell, m, context);
        return;
    case 0xA:
        volume_slide(cell, x, y, "Axy volume slide");
        return;
    case 0xB:
        // A jump past the song's end starts it over, in module players as in ours.
        set(cell, Effect::position_jump, param < positions_.size() ? positions_[param] : 0, "Bxx position jump", false);
        return;
    case 0xC:
        set(cell, Effect::set_volume, std::min<uint8_t>(param, max_volume), "Cxx set volume", false);
        return;
    case 0xD: {
        // Two decimal digits in the module, a plain row number for us.
        const unsigned row = x * 10u + y;
        set(cell, Effect::pattern_break, static_cast<uint8_t>(row < rows ? row : 0), "Dxy pattern break",
            x > 9 || y > 9 || row >= rows);
        return;
    }
    case 0xE:
        if (x == 0x1) return glide(cell, context, octaves, "E1y fine portamento up");
        if (x == 0x2) return glide(cell, context, octaves, "E2y fine portamento down");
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
    default:
        return;
    }
}

// Our arpeggio picks its step from the tick counter, which runs speed,
// speed - 1, ..., 1 within a row: counter mod 3 = 0 the note, 1 the high
// nibble, 2 the low one. A module player plays the note, x and y on the
// row's ticks 0, 1, 2 (and again), so tick t here plays step
// (speed - t) mod 3, which puts the nibbles in an order the row's speed
// decides; at speeds 3n + 1 and 3n + 2 one of every three ticks keeps the
// note where the module plays x or y.
void Converter::arpeggio(Cell& cell, uint8_t x, uint8_t y, const RowVisits* visits) {
    const unsigned speed = visits ? visits->speed : 6;
    const bool unsure = visits && visits->speed_differs;
    switch (speed % 3) {
    case 0:
        set(cell, Effect::arpeggio, static_cast<uint8_t>((y << 4) | x), "0xy arpeggio", unsure);
        return;
    case 1:
        set(cell, Effect::arpeggio, y, "0xy arpeggio", unsure || x != 0);
        return;  // ticks 0, 1, 2: high, note, low
    default:
        set(cell, Effect::arpeggio, static_cast<uint8_t>(x << 4), "0xy arpeggio", unsure || y != 0);
        return;  // low, high, note
    }
}

// Tone portamento and fine slides: the slide the walk chose for the row.
void Converter::glide(Cell& cell, const ChannelContext* context, int8_t octaves, const std::string& what) {
    if (!context || context->slide == 0) return tally_.approximated(what);
    const bool up = context->slide < 0;
    slide(cell, up ? Effect::slide_up : Effect::slide_down, static_cast<unsigned>(std::abs(context->slide)), octaves,
          what);
}

// Our slides act on every tick of the row, a module player's skip the first:
// always approximated. At most 255 units a tick.
void Converter::slide(Cell& cell, Effect e, unsigned amount, int8_t octaves, const std::string& what) {
    set(cell, e, static_cast<uint8_t>(std::min(255L, std::lround(on_copy(amount, octaves)))), what, true);
}

// The depth nibble swings the period by as many units in module players as
// in ours; on a resampled copy it takes as many more (or fewer), at most 15,
// and never 0, which would take the depth from the channel's memory.
void Converter::vibrato(Cell& cell, uint8_t param, int8_t octaves) {
    const uint8_t depth = param & 0x0F;
    const double want = on_copy(depth, octaves);
    const auto scaled = static_cast<uint8_t>(depth == 0 ? 0 : std::clamp(std::lround(want), 1L, 15L));
    const bool exact = octaves == 0 || (depth != 0 && scaled == want);
    set(cell, Effect::vibrato, static_cast<uint8_t>((param & 0xF0) | scaled), "4xy vibrato", !exact);
}

void Converter::set(Cell& cell, Effect e, uint8_t param, const std::string& what, bool approximate) {
    cell.effect = letter(e);
    cell.param = param;
    tally_.counted(what, approximate);
}

void Converter::volume_slide(Cell& cell, uint8_t up, uint8_t down, const std::string& what) {
    // Our slide is one signed step per tick, on the row's first tick too.
    const int step = up ? up : -static_cast<int>(down);
    set(cell, Effect::volume_slide, static_cast<uint8_t>(step), what, true);
}

// 9xx moves into the note the cell strikes; 900 uses the channel's last
// offset again. Without a note a module player only remembers it.
void Converter::sample_offset(Cell& cell, const ModCell& m, const ChannelContext* context) {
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

}  // namespace melovra
