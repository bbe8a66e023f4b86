/*
 * Readies a tune in the sound arena and steps its sequencer without calling the mixer.
 * prime_sequencer runs first, since it lays out the arena and plays the first row; each
 * run_unmixed_tick then advances one tick.
 */
#include "music/prime_sequencer.h"

#include "music/tune_format.h"
#include "output/sound_system.h"

namespace melovra {

namespace {

constexpr uint16_t snapshot_header_size = 5;
constexpr uint16_t snapshot_bytes_per_channel = 3;

}  // namespace

void prime_sequencer(SoundSystem& sound) {
    SoundArena& arena = sound.arena;
    sound.sequencer.reset_position();
    arena.channel_count = sound.machine.memory.read16(arena_base + tune_layout::channel_count);
    arena.channel_records_address = arena_base + arena.tune_end;
    sound.sequencer.prepare_start();
    // The products are formed from the channel count's low byte.
    const auto channels = static_cast<uint8_t>(arena.channel_count);
    arena.volume_table_address = arena.channel_records_address + channel_record_size * channels;
    arena.status_history_address = arena.volume_table_address + volume_table_size;
    // Four channels give 5 + 3 × 4 = 17 bytes.
    arena.snapshot_size = static_cast<uint16_t>(snapshot_header_size + snapshot_bytes_per_channel * channels);
    sound.status.snapshot_count = {};
    // Comes last because reading the row writes channel records at the address set above.
    sound.sequencer.start_first_row();
}

void run_unmixed_tick(SoundSystem& sound) {
    sound.status.snapshot_count[sound.mixer.fill_half & 1] = 0;
    sound.sequencer.run_tick();
}

}  // namespace melovra
