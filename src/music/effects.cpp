// The effect commands of a pattern cell, at their three moments: when the row
// is read, after the whole row is read, and at every tick of the row (the
// tick that read it included).
#include <algorithm>

#include "music/effects.h"
#include "music/pitch_tables.h"
#include "music/sequencer.h"

namespace melovra {

namespace {

constexpr uint32_t sample_offset_unit = 1000;  // bytes per unit: a thousand, not 256
constexpr uint16_t before_first_row = 0xFFFF;  // the next read_row makes it row 0
constexpr uint8_t last_row = tune_layout::rows_per_pattern - 1;

uint8_t high_nibble(uint8_t v) { return v >> 4; }
uint8_t low_nibble(uint8_t v) { return v & 0x0F; }

}  // namespace

void Sequencer::apply_row_effect(ChannelRecord& ch) {
    const uint8_t param = ch.effect_param();
    switch (static_cast<Effect>(ch.effect())) {
    case Effect::set_speed_or_tempo:
        set_speed_or_tempo(param);
        break;
    case Effect::set_volume: {
        const uint8_t volume = std::min(param, max_volume);
        ch.set_volume(volume);
        ch.set_level_meter(volume);
        break;
    }
    case Effect::sample_offset:
        // Counts from the step recomputation that follows in this tick; a
        // position at or past sample_end halts the channel there.
        ch.set_position(ch.position() + param * sample_offset_unit);
        break;
    case Effect::set_vibrato_control:
        // Bits 0..3 once set stay set until playback restarts.
        ch.set_vibrato_control(static_cast<uint8_t>((ch.vibrato_control() & vibrato_bits::kept) | param));
        break;
    default:
        break;
    }
}

void Sequencer::apply_position_effect(const ChannelRecord& ch) {
    const uint8_t param = ch.effect_param();
    switch (static_cast<Effect>(ch.effect())) {
    case Effect::position_jump:
        // read_row's terminator test catches a jump onto or past the end.
        order_position = param;
        current_row = before_first_row;
        break;
    case Effect::pattern_break:
        ++order_position;
        // The parameter is the row as a plain byte. A row past 63 would run
        // the row counter on through the following patterns' bytes without
        // ever meeting 64 again; such a break goes to row 0.
        current_row = param <= last_row ? static_cast<uint16_t>(param - 1u) : before_first_row;
        break;
    default:
        break;
    }
}

void Sequencer::jump_to_order(uint16_t position) {
    order_position = position;
    current_row = before_first_row;
    tick_counter = 1;  // the next tick reads the row
}

void Sequencer::apply_tick_effect(ChannelRecord& ch) {
    const uint8_t param = ch.effect_param();
    switch (static_cast<Effect>(ch.effect())) {
    case Effect::slide_up: {
        // The limits are the ends of finetune row 0 whatever the finetune.
        const int period = std::max<int>(ch.period() - param, highest_period);
        ch.set_period(static_cast<uint16_t>(period));
        period_to_step(ch, ch.period());
        break;
    }
    case Effect::slide_down: {
        const int period = std::min<int>(ch.period() + param, lowest_period);
        ch.set_period(static_cast<uint16_t>(period));
        period_to_step(ch, ch.period());
        break;
    }
    case Effect::vibrato:
        apply_vibrato(ch);
        break;
    case Effect::volume_slide: {
        // Formed in full width before the clamp: a large step up gives 64.
        const int volume = std::clamp<int>(ch.volume() + static_cast<int8_t>(param), 0, max_volume);
        ch.set_volume(static_cast<uint8_t>(volume));
        break;
    }
    case Effect::arpeggio:
        apply_arpeggio(ch);
        break;
    default:
        break;
    }
}

// Swings the step around the channel's period for this tick; period itself
// stays. A whole cycle is 256 phase units, 64 / speed ticks.
void Sequencer::apply_vibrato(ChannelRecord& ch) {
    const uint8_t param = ch.effect_param();
    uint8_t memory = ch.vibrato_memory();  // speed high nibble, depth low
    if (low_nibble(param) != 0) memory = static_cast<uint8_t>((memory & 0xF0) | low_nibble(param));
    if (high_nibble(param) != 0) memory = static_cast<uint8_t>((memory & 0x0F) | (param & 0xF0));
    ch.set_vibrato_memory(memory);

    const uint8_t phase = ch.vibrato_position();
    const bool rising = phase < 128;
    const auto index = static_cast<uint8_t>((phase >> 2) & (vibrato_steps - 1));
    uint8_t wave = 255;  // square
    switch (ch.vibrato_control() & vibrato_bits::waveform) {
    case 0:
        wave = vibrato_wave(index);
        break;
    case 1:
        wave = static_cast<uint8_t>(rising ? index * 8 : 255 - index * 8);
        break;
    default:
        break;
    }
    // Depth 0..15 swings 0..29 period units.
    const auto delta = static_cast<uint16_t>((low_nibble(memory) * wave) >> 7);
    // 16-bit: below a tiny period the result wraps to a very long one.
    period_to_step(ch, static_cast<uint16_t>(rising ? ch.period() + delta : ch.period() - delta));
    ch.set_vibrato_position(static_cast<uint8_t>(phase + 4 * high_nibble(memory)));
}

// Within a row tick_counter runs speed, speed - 1, ..., 1, so at speed 6 the
// ticks play base, +low nibble, +high nibble, base, +low, +high half steps.
void Sequencer::apply_arpeggio(ChannelRecord& ch) {
    const uint8_t param = ch.effect_param();
    const uint8_t k = tick_counter % 3;
    uint16_t period = ch.period();
    if (k != 0) {
        const uint8_t offset = k == 1 ? high_nibble(param) : low_nibble(param);
        const uint16_t base = note_at_or_above(ch.finetune(), period);
        // Below the row's highest note: the step stays as run_tick set it.
        if (base == notes_per_row) return;
        // An offset past the row's highest note plays that note.
        period = period_at(ch.finetune(), base + offset);
    }
    period_to_step(ch, period);
}

}  // namespace melovra
