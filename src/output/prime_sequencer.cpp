/*
 * Drives the sequencer without a mixer, recording a status snapshot after the start and after each
 * tick.
 */
#include "output/prime_sequencer.h"

#include "output/sound_system.h"

namespace melovra {

void prime_sequencer(SoundSystem& sound) {
    sound.sequencer.reset_position();
    sound.arena.lay_out(sound.machine.memory);
    sound.sequencer.prepare_start(sound.driver.output_rate);
    // Both counts are zeroed before the snapshot below, so it is stored at index 0.
    sound.status.snapshot_count = {};
    sound.sequencer.start_first_row();
    sound.status.record_status_snapshot();
}

void run_unmixed_tick(SoundSystem& sound) {
    sound.status.snapshot_count[sound.mixer.fill_half & 1] = 0;
    sound.sequencer.run_tick();
    sound.status.record_status_snapshot();
}

}  // namespace melovra
