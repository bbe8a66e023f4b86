#pragma once
// The soak run's keys: a seeded storm of presses written as a key script,
// and what the program must make of it.
//
// The control loop takes the keyboard controller's bytes strictly in the
// order they arrived (the controller queues them while a wipe or a tune load
// keeps the loop away), and a byte read again (the latch repeats the last one
// while nothing new comes) repeats a switch to where the program already is,
// which does nothing. Which tunes and pictures the program goes through
// therefore follows from the order of the presses alone, never from when the
// loop reads them: the storm knows for every press whether an Esc would go
// back to the title or quit, and it quits only at its very end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/keys/key_script.h"

namespace melovra::soak {

// The program's state as the dispatch changes it, one scan code at a time.
struct KeyModel {
    uint8_t tune = 0;        // slot playing
    uint8_t picture = 0xFF;  // on screen: the shell's picture index, 0xFF the title
    uint32_t tune_switches = 0;
    uint32_t picture_switches = 0;  // Esc back to the title included
    bool quit = false;

    bool on_title() const { return picture == 0xFF; }
    // Does nothing once the program has quit.
    void take(uint8_t scan_code);
};

struct Storm {
    std::string script;  // MELOVRA_KEYS
    uint64_t warm_up_end_frame = 0;  // every tune has been loaded once by then
    uint64_t final_esc_frame = 0;    // the press that quits
    uint32_t presses = 0;            // make codes in the script
    uint32_t held_keys = 0;          // down: ... up: pairs
    KeyModel outcome;                // where the script leaves the program
};

// A storm for a run of `frames` video frames from power-on: Space for the
// card detection's key wait, every tune once, then presses of every key the
// program knows and some it ignores, at random intervals (many inside
// wipes), held keys, lone releases; never an Esc that would quit
// until the final Esc Esc, which comes about 105 frames before `frames` so
// that the quit's cover ends near there. The same seed gives the same
// script. Throws std::invalid_argument if `frames` leaves no room for it.
Storm make_storm(uint64_t seed, uint64_t frames);

// The model run over scan codes in arrival order; the index of the event
// that made the program quit, if one did.
struct Replay {
    KeyModel model;
    std::optional<size_t> quit_at;
};
Replay replay(std::span<const host::KeyEvent> events);

}  // namespace melovra::soak
