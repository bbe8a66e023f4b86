#pragma once
// The status line of `melovra play`: what is heard now, in one line that
// fits the terminal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "output/status_history.h"

namespace melovra::terminal {

struct PlayStatus {
    std::string name;                 // the file's, printable
    std::string title;                // the tune's, printable
    uint64_t played = 0, length = 0;  // frames
    uint16_t rate = 1;                // frames a second
    // The player's status snapshot at the frame heard (none before the
    // first), with the speed and tempo it played at.
    const StatusSnapshot* heard = nullptr;
    uint8_t speed = 0, tempo = 0;
    uint16_t orders = 0;
    int volume = 100;  // percent of the bytes as rendered; shown when not full
    bool paused = false;
};

// Minutes and whole seconds of `frames` at `rate`, "2:37".
std::string play_clock(uint64_t frames, uint16_t rate);

// File, title, time, position and meters: a title that would not leave the
// rest `room` columns gives way first, so that the meters stay in sight on
// an 80-column terminal; the terminal cuts what still does not fit.
std::string status_line(const PlayStatus& status, size_t room);

}  // namespace melovra::terminal
