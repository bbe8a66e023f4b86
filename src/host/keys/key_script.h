#pragma once
// Key scripts: what a headless run types, and when. Tokens are separated by
// spaces: a key name presses that key and releases it two frames later, `+N`
// lets N video frames pass before the next token, `down:KEY` and `up:KEY`
// press or release only. Time is counted in video frames of mode 13h
// (70.086 Hz) from power-on.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/time.h"

namespace melovra::host {

// One scan code (set 1) reaching the keyboard controller at a frame.
struct KeyEvent {
    uint64_t frame = 0;
    uint8_t scan_code = 0;
    constexpr bool operator==(const KeyEvent&) const = default;
};

struct KeyScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The set-1 make code of a key name (F1..F12, Esc, Enter, Space, 0..9,
// A..Z; case does not matter). The break code is the make code | 0x80.
std::optional<uint8_t> scan_code_of(std::string_view key_name);

inline constexpr uint8_t break_bit = 0x80;
inline constexpr uint64_t press_length_frames = 2;

// The script's scan codes in the order they reach the controller (by frame,
// and in script order within a frame). Throws KeyScriptError naming the bad
// token.
std::vector<KeyEvent> parse_key_script(std::string_view script);

// The start of video frame `n`: n / 70.086 s, in whole nanoseconds (rounded
// down), computed without overflow for any frame a script can reach.
platform::Nanos frame_start(uint64_t n);

// The last frame a script may reach (about 36 hours of virtual time), so that
// every frame time fits the clock.
inline constexpr uint64_t max_script_frame = 9'000'000;

}  // namespace melovra::host
