/*
 * Holds one answer of the sound system's status query against two independent witnesses: the
 * card's count of frames played and the reference render's snapshot for the same block and frame.
 * The position is checked first, because it is the key that picks the snapshot the remaining
 * fields are compared with. A check stops at its first mismatch, so it adds at most one finding.
 */
#include "soak/status_check.h"

#include <fmt/format.h>

#include <algorithm>

namespace melovra::soak {

namespace {

constexpr uint8_t max_level = 64;
constexpr uint8_t max_sample = 31;

}  // namespace

void StatusCheck::check() {
    SoundSystem& sound = shell_.sound;
    // Taken before the query, so that reading the count again afterwards shows whether a new block
    // began in between.
    const uint16_t block = watch_.blocks();
    if (block == 0) return;
    StatusHistory& status = sound.status;
    status.query_audible_status();
    // A block that ends during the query takes its interrupt when the query
    // lets interrupts in again: the position read belongs to the block before.
    if (watch_.blocks() != block) return;

    // The two bytes of the DMA address are read a microsecond apart, and the
    // card may play a byte in between.
    const uint64_t card_frames = watch_.played_in_block() >> sound.card.stereo_shift;
    const uint16_t position = status.audible_position;
    // Both sides are unsigned, so the smaller is taken from the larger: with 100 frames played, 99
    // to 101 pass and 102 is noted.
    if (position > half_frames || (card_frames > position ? card_frames - position : position - card_frames) > 1) {
        // The signed cast shows a position that wrapped below zero as such: 0xFFFF prints as -1.
        note(fmt::format("{}: the status query puts the card at frame {} of block {}; it has played {} frames of it",
                         file_names[shell_.current_tune], static_cast<int16_t>(position), block, card_frames));
        return;
    }
    const StatusSnapshot* want = watch_.reference_status(block, position);
    if (!want) {
        note(fmt::format("{}: the reference render has no snapshot for frame {} of block {}", file_names[shell_.current_tune], position, block));
        return;
    }
    compare(block, position, *want);
    // Counts comparisons made, matching or not; the early returns above leave it alone.
    ++checks_;
}

void StatusCheck::compare(uint16_t block, uint16_t position, const StatusSnapshot& want) {
    const StatusHistory& status = shell_.sound.status;
    const std::string_view tune = file_names[shell_.current_tune];
    if (status.audible_pattern != want.pattern || status.audible_order_position != want.position.order_position ||
        status.audible_row != want.position.row) {
        note(
            fmt::format("{}: at frame {} of block {} the status query says order position {} row {} pattern {}; "
                        "the reference plays order position {} row {} pattern {} there",
                        tune, position, block, status.audible_order_position, status.audible_row,
                        status.audible_pattern, want.position.order_position, want.position.row, want.pattern));
        return;
    }
    for (uint16_t c = 0; c < want.channels; ++c) {
        const uint8_t level = status.audible_levels[c], sample = status.audible_samples[c], note_index = status.audible_notes[c];
        // The reference level is capped before comparing: a recorded 70 expects 64.
        const uint8_t want_level = std::min(want.levels[c], max_level);
        // The range tests on sample and note also catch a bad value that both sides agree on;
        // no_note itself is allowed.
        if (level > max_level || sample > max_sample || note_index > no_note || level != want_level || sample != want.samples[c] ||
            note_index != want.notes[c]) {
            note(fmt::format("{}: at frame {} of block {} the status query gives channel {} level {}, sample {}, note {}; "
                             "the reference plays level {}, sample {}, note {}",
                             tune, position, block, c, level, sample, note_index, want_level, want.samples[c], want.notes[c]));
            return;
        }
    }
}

}  // namespace melovra::soak
