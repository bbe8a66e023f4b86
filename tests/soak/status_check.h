#pragma once
// The status query asked once a video frame, as a display of what is heard
// would ask it, and held to what is playing: its position to the card's own
// count of the bytes it has played in the block, its pattern, order
// position, row and per-channel level, sample and note to the snapshot the
// reference render recorded for the same stream frame.
#include <cstdint>
#include <string>

#include "shell/shell.h"
#include "soak/findings.h"
#include "soak/playback_watch.h"

namespace melovra::soak {

class StatusCheck {
public:
    StatusCheck(shell::Shell& shell, const PlaybackWatch& watch, Findings& findings) : shell_(shell), watch_(watch), findings_(findings) {}

    // Queries and checks; nothing while no block plays.
    void check();
    uint64_t checks() const { return checks_; }

private:
    void compare(uint16_t block, uint16_t position, const StatusSnapshot& want);
    void note(const std::string& what) { findings_.add(shell_.machine.clock.now(), what); }

    shell::Shell& shell_;
    const PlaybackWatch& watch_;
    Findings& findings_;
    uint64_t checks_ = 0;
};

}  // namespace melovra::soak
