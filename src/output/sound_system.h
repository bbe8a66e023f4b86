#pragma once
// The sound system's state: one set of variables per subsystem, as the
// program keeps them, over one machine. Routines are member functions of the
// part that owns them; the output side's parts reach the others through this
// aggregate, the sequencer (music, a layer below) only memory and the arena's
// channel layout.
#include "music/sequencer.h"
#include "output/card_settings.h"
#include "output/driver.h"
#include "output/mixer.h"
#include "output/status_history.h"
#include "platform/machine.h"
#include "soundmem/arena.h"

namespace melovra {

struct SoundSystem {
    explicit SoundSystem(platform::Machine& m) : machine(m) {}
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    platform::Machine& machine;
    CardSettings card;
    SoundArena arena;
    Sequencer sequencer{machine.memory, arena};
    Mixer mixer{*this};
    Driver driver{*this};
    StatusHistory status{*this};
};

}  // namespace melovra
