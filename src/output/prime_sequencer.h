#pragma once
// Starting the sequencer on the loaded tune in a run that has no card and
// renders nothing: the trace tool, tests and benchmarks. start_playback does
// the same with its own set-up between the steps (it calls the Sequencer's
// prepare_start and start_first_row itself).
namespace melovra {

struct SoundSystem;

// Lays out the arena after the tune image (arena.tune_end must be set) and
// primes the sequencer: position reset, speed 6 and tempo 125 at
// sound.driver.output_rate (which must be set), channel records zeroed, row 0
// read and the start tick run.
void prime_sequencer(SoundSystem& sound);

// One tick when nothing renders: without blocks no half switch ever empties
// the status history, so each tick's snapshot starts the fill half afresh.
void run_unmixed_tick(SoundSystem& sound);

}  // namespace melovra
