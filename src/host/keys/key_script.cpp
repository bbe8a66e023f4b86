/*
 * Reads a script in one pass into press and release events, then sorts them by frame. Key names
 * are not listed here: they are resolved through the USB usage tables of the PC keyboard code.
 * ScriptedKeys plays the events and uses frame_start to place each frame on the machine's clock.
 */
#include "host/keys/key_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "host/keys/pc_keyboard.h"
#include "platform/ascii_case.h"

namespace melovra::host {

namespace {

constexpr int64_t frame_rate_millihertz = 70'086;
constexpr int64_t nanos_per_second_milli = 1'000'000'000'000;  // 1e9 ns × 1000

uint8_t key_or_throw(std::string_view name, std::string_view token) {
    if (const auto code = scan_code_of(name)) return *code;
    throw KeyScriptError(fmt::format("unknown key \"{}\" in token \"{}\" (keys: F1..F12, Esc, Enter, Space, 0..9, A..Z)", name, token));
}

uint64_t frames_or_throw(std::string_view digits, std::string_view token) {
    uint64_t n = 0;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, n);
    if (digits.empty() || ec != std::errc{} || ptr != end) {
        throw KeyScriptError(fmt::format("\"{}\": a wait is + followed by a number of frames, like +70", token));
    }
    if (n > max_script_frame) throw KeyScriptError(fmt::format("\"{}\": the wait is too long", token));
    return n;
}

}  // namespace

std::optional<uint8_t> scan_code_of(std::string_view key_name) {
    // Every key a script can name sends a single byte.
    const auto usage = usb_usage_of_name(key_name);
    if (!usage) return std::nullopt;
    // Dereferenced without a test, so every usage that usb_usage_of_name can return needs a
    // non-zero entry in the usage table. "f11" gives usage 0x44 and make code 0x57. The extended
    // flag is dropped here, so a name for an E0h key would lose its prefix.
    return pc_key_of_usb_usage(*usage)->make;
}

// For "A +70 Esc" the result is 1Eh at frame 0, 9Eh at 2, 01h at 70 and 81h at 72. An empty script
// gives an empty list.
std::vector<KeyEvent> parse_key_script(std::string_view script) {
    std::vector<KeyEvent> events;
    uint64_t frame = 0;
    size_t i = 0;
    while (i < script.size()) {
        if (std::isspace(static_cast<unsigned char>(script[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < script.size() && !std::isspace(static_cast<unsigned char>(script[end]))) ++end;
        const std::string_view token = script.substr(i, end - i);
        i = end;

        if (token.front() == '+') {
            frame += frames_or_throw(token.substr(1), token);
            if (frame > max_script_frame) throw KeyScriptError(fmt::format("the script runs past frame {}", max_script_frame));
            continue;
        }
        const std::string word = platform::upper_case(token);
        if (word.starts_with("DOWN:")) {
            events.push_back({frame, key_or_throw(token.substr(5), token)});
        } else if (word.starts_with("UP:")) {
            events.push_back({frame, static_cast<uint8_t>(key_or_throw(token.substr(3), token) | break_bit)});
        } else {
            const uint8_t make = key_or_throw(token, token);
            events.push_back({frame, make});
            // The running frame does not move, so the next token without a wait is pressed while
            // this key is still down: "A B" gives both presses at frame 0 and both releases at
            // frame 2. The release may also lie just past max_script_frame, which limits only the
            // waits.
            events.push_back({frame + press_length_frames, static_cast<uint8_t>(make | break_bit)});
        }
    }
    // A release two frames on may fall after presses written later in the
    // script; within a frame the script's order holds.
    std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
    return events;
}

// Rounding down happens only in the remainder's division, so errors do not add up from frame to
// frame. Frame 1 starts at 14268184 ns.
platform::Nanos frame_start(uint64_t n) {
    const auto whole = static_cast<int64_t>(n) / frame_rate_millihertz;
    const auto rest = static_cast<int64_t>(n) % frame_rate_millihertz;
    return platform::Nanos{whole * nanos_per_second_milli + rest * nanos_per_second_milli / frame_rate_millihertz};
}

}  // namespace melovra::host
