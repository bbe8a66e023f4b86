#include "music/sequencer.h"

#include <algorithm>

#include "music/effects.h"
#include "music/pitch_tables.h"

namespace melovra {

namespace {

// A period p plays 1,000,000,000 / (279 × p) source bytes per second.
constexpr uint32_t rate_numerator = 1'000'000'000;
constexpr uint32_t rate_divisor = 279;

}  // namespace

ChannelRecord Sequencer::channel(uint16_t c) const {
    return ChannelRecord(memory_, layout_.channel_records_address + channel_record_size * c);
}

TuneView Sequencer::tune() const { return TuneView(memory_, arena_base); }

void Sequencer::run_tick() {
    frames_to_next_tick = frames_per_tick;
    // 8-bit counter: after speed 0 it wraps, and a row lasts 256 ticks.
    if (--tick_counter == 0) {
        tick_counter = speed;
        read_row();
    }
    for (uint16_t c = 0; c < layout_.channel_count; ++c) {
        ChannelRecord ch = channel(c);
        // Undoes the previous tick's vibrato or arpeggio and brings in any
        // change of period or position the row made.
        if (ch.period() != 0) period_to_step(ch, ch.period());
        apply_tick_effect(ch);
        if (const uint8_t level = ch.level_meter(); level != 0) ch.set_level_meter(static_cast<uint8_t>(level - 1));
    }
}

void Sequencer::read_row() {
    if (++current_row == tune_layout::rows_per_pattern) {
        current_row = 0;
        ++order_position;
    }
    if (order_list_ended(order_position)) order_position = 0;
    const TuneView image = tune();
    current_pattern = image.order(order_position);

    for (uint16_t c = 0; c < layout_.channel_count; ++c) {
        ChannelRecord ch = channel(c);
        const Cell cell = image.cell(current_pattern, current_row, c, layout_.row_size, layout_.pattern_size);
        if (cell.sample != 0) {
            start_note(ch, cell);
        } else {
            ch.set_note_index(no_note);
        }
        ch.set_effect(cell.effect);
        ch.set_effect_param(cell.param);
        apply_row_effect(ch);
        if (ch.vibrato_control() & vibrato_bits::restart_phase) ch.set_vibrato_position(0);
    }

    // The status copies describe the row just read, before a jump or break
    // moves the position on.
    status_row = current_row;
    status_order_position = order_position;
    status_pattern = current_pattern;
    const PlayPosition place{order_position, current_row};
    const bool lap = place_read_ && place_read_->is_wrap(place);
    place_read_ = place;
    if (lap && on_song_lap) on_song_lap();

    for (uint16_t c = 0; c < layout_.channel_count; ++c) apply_position_effect(channel(c));
}

// Positions before the order list's first terminator, or its whole room.
uint16_t Sequencer::order_count() const {
    static_assert(platform::Memory::contains(arena_base + tune_layout::order_list, tune_layout::order_list_capacity));
    const auto entries = memory_.view(arena_base + tune_layout::order_list, tune_layout::order_list_capacity);
    return static_cast<uint16_t>(std::find(entries.begin(), entries.end(), tune_layout::order_end) - entries.begin());
}

// Whether the order list's terminator lies at or before `position`. Testing
// only the entry at `position` would let a jump past the terminator play the
// zero fill that follows it and then take pattern bytes as order entries; any
// position at or past the terminator, or past the list's room, counts as the
// terminator. Every position before it is unchanged.
bool Sequencer::order_list_ended(uint16_t position) const { return position >= order_count(); }

void Sequencer::start_note(ChannelRecord& ch, const Cell& cell) {
    const SampleRecord sample = tune().sample(cell.sample);
    if (cell.period != 0) {
        // The search always runs in row 0; the sample's finetune only picks
        // the row the period is taken from.
        const uint16_t index = note_at_or_above(0, cell.period);
        const auto finetune = static_cast<uint8_t>(sample.finetune & (finetune_rows - 1));
        ch.set_note_index(index);
        ch.set_finetune(finetune);
        // A cell period below the table's highest note (113) has no entry
        // to stand for: the note plays at the period the cell gives, and
        // note_index says "no note".
        ch.set_period(index < notes_per_row ? period_at(finetune, index) : cell.period);
    }
    ch.set_sample_number(cell.sample);
    ch.set_sample_start(sample.start);
    ch.set_position(sample.start);
    ch.set_sample_end(sample.end);
    // The volume table has 65 rows: a sample volume above 64 plays as 64.
    const uint8_t volume = std::min(sample.volume, max_volume);
    ch.set_volume(volume);
    ch.set_level_meter(volume);
    ch.set_loop_start(sample.loop_start);
    ch.set_loop_end(sample.loop_end);
    // Without a period yet (0) the channel stays halted.
    period_to_step(ch, ch.period());
}

void Sequencer::set_speed_or_tempo(uint8_t value) {
    if (value <= 31) {
        speed = value;
        tick_counter = value;
    } else {
        tempo = value;
    }
    // tempo is never below 32: it starts at 125 and only values above 31 reach it.
    frames_per_tick = static_cast<uint16_t>(uint32_t{output_rate} * 5 / (2u * tempo));
    frames_to_next_tick = frames_per_tick;
}

void Sequencer::period_to_step(uint16_t c, uint16_t period) {
    ChannelRecord ch = channel(c);
    period_to_step(ch, period);
}

void Sequencer::period_to_step(ChannelRecord& ch, uint16_t period) {
    if (period == 0) return;
    // Only the low 16 bits of the rate count (they differ from the rate only
    // for periods below 55, which no note produces).
    const uint32_t rate = (rate_numerator / (rate_divisor * period)) & 0xFFFF;
    auto step = static_cast<uint16_t>(rate * 256 / output_rate);
    // A very long period (a vibrato swinging below period 0 wraps to one)
    // gives a step of 0, which marks a halted channel and which
    // compute_boundary would divide by. No period of the table comes near.
    if (step == 0) step = 1;
    ch.set_step(step);
    ch.set_position_fraction(0);
    ch.compute_boundary();
}

void Sequencer::reset_position() {
    place_read_.reset();
    current_row = 0xFFFF;
    order_position = 0;
    current_pattern = 0;
    frames_per_tick = 0;
    frames_to_next_tick = 0;
}

void Sequencer::prepare_start(uint16_t rate) {
    output_rate = rate;
    set_speed_or_tempo(6);
    set_speed_or_tempo(125);
}

void Sequencer::start_first_row() {
    read_row();
    run_tick();
}

}  // namespace melovra
