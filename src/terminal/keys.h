#pragma once
// The keys in the bytes a terminal sends. A terminal sends a key as one byte
// or as an escape sequence (ESC [ ... final, ESC O final, ESC then a byte for
// Alt+key), and sends Esc itself as a lone ESC: the two are told apart only
// by time, so the parser is fed bytes with the time they arrived and gives a
// lone Esc only when nothing has followed it for `lone_escape_wait`.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace melovra::terminal {

enum class Key { space, next, previous, left, right, quit, louder, softer };

using Clock = std::chrono::steady_clock;

// Longer than the gap between the bytes of one sequence from a local
// terminal or over a network connection's one packet; far shorter than two
// presses of Esc by hand.
inline constexpr auto lone_escape_wait = std::chrono::milliseconds(50);

class KeyParser {
public:
    // The keys completed by `bytes`, which arrived at `now` (empty: none
    // arrived, only time has passed). Keys not ours (F1, Alt+n, Home, up)
    // give nothing.
    std::vector<Key> feed(std::string_view bytes, Clock::time_point now);

private:
    std::string pending_;       // the start of a sequence, waiting for its end
    Clock::time_point last_{};  // when its last byte came
};

}  // namespace melovra::terminal
