#pragma once
// The sequencer: steps through the order list, rows and ticks of the loaded
// tune and keeps the channel records; the effects live beside it.
#include <cstdint>
#include <functional>
#include <optional>

#include "music/channel_layout.h"
#include "music/channel_record.h"
#include "music/play_position.h"
#include "music/tune_format.h"
#include "platform/memory.h"

namespace melovra {

// The tune image it reads lies at arena_base; the channel records where
// `layout` says.
struct Sequencer {
    Sequencer(platform::Memory& memory, const ChannelLayout& layout) : memory_(memory), layout_(layout) {}

    // Frames a second of the output the tick length and the steps are
    // counted in; prepare_start sets it.
    uint16_t output_rate = 0;

    uint16_t current_row = 0xFFFF;
    uint16_t order_position = 0;
    uint16_t current_pattern = 0;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t tick_counter = 0;
    uint16_t frames_per_tick = 0;
    uint16_t frames_to_next_tick = 0;
    uint16_t status_row = 0;
    uint16_t status_order_position = 0;
    uint16_t status_pattern = 0;

    // Called where the song comes round: a row is read at or before the
    // place (order position, then row) of the row read before it — the order
    // list's end, a jump back, or a jump onto the row being played, which
    // module players take as the song's end too. For the tools, which end a
    // render there; the program itself plays on.
    std::function<void()> on_song_lap;

    void run_tick();
    void read_row();
    // A player's seek: the next tick reads row 0 of order position
    // `position`, as a jump (Jxx) there would. Order count: order_count().
    void jump_to_order(uint16_t position);
    uint16_t order_count() const;
    void set_speed_or_tempo(uint8_t value);
    void period_to_step(uint16_t channel, uint16_t period);

    // The start of a tune, in three pieces because start_playback runs its
    // own set-up between them:
    // - reset_position: the sequencer's share of reset_sound_state — before
    //   the first row, no tick length yet;
    // - prepare_start, once the output rate is known: speed 6 and tempo 125
    //   (the tick length from that rate); the arena's layout steps zero
    //   the channel records and set row_size and pattern_size;
    // - start_first_row: read_row for row 0 and the start tick, which lowers
    //   the tick counter without reading a row, so the first row lasts one
    //   tick less than the speed.
    // run_tick records no status snapshot: its callers in output do, after it.
    void reset_position();
    void prepare_start(uint16_t rate);
    void start_first_row();

    // The record of channel c, at channel_records_address + 45 × c.
    ChannelRecord channel(uint16_t c) const;

private:
    TuneView tune() const;
    bool order_list_ended(uint16_t position) const;
    void start_note(ChannelRecord& ch, const Cell& cell);
    void period_to_step(ChannelRecord& ch, uint16_t period);

    // effects.cpp
    void apply_row_effect(ChannelRecord& ch);
    void apply_position_effect(const ChannelRecord& ch);
    void apply_tick_effect(ChannelRecord& ch);
    void apply_vibrato(ChannelRecord& ch);
    void apply_arpeggio(ChannelRecord& ch);

    platform::Memory& memory_;
    const ChannelLayout& layout_;
    std::optional<PlayPosition> place_read_;  // of the last row read since the start
};

}  // namespace melovra
