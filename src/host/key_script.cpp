/*
 * Turns the text of a key script into scan codes with frame numbers, and frame numbers into
 * virtual time. The parser walks the tokens once, keeping a running frame that only waits advance,
 * and looks key names up in the table below. The first bad token ends the parse with an exception,
 * so a caller never gets a partial list.
 */
#include "host/key_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace melovra::host {

namespace {

// Kept in thousandths of a hertz so that the arithmetic stays in integers; the constant below
// carries the same factor of 1000, which cancels in the division.
constexpr int64_t frame_rate_millihertz = 70'086;
constexpr int64_t nanos_per_second_milli = 1'000'000'000'000;  // 1e9 ns × 1000

// Names in the table must be upper case, because the lookup folds only the name it is given.
struct NamedKey {
    std::string_view name;
    uint8_t make;
};

// Set-1 make codes of the keys a script can name. Rows follow the PC/AT
// keyboard: the digit row from 02h, QWERTY from 10h, ASDF from 1Eh, ZXCV from
// 2Ch; F11 and F12 came later and sit at 57h/58h.
constexpr auto named_keys = std::to_array<NamedKey>({
    {"ESC", 0x01}, {"ENTER", 0x1C}, {"SPACE", 0x39},
    {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05}, {"5", 0x06},
    {"6", 0x07}, {"7", 0x08}, {"8", 0x09}, {"9", 0x0A}, {"0", 0x0B},
    {"Q", 0x10}, {"W", 0x11}, {"E", 0x12}, {"R", 0x13}, {"T", 0x14},
    {"Y", 0x15}, {"U", 0x16}, {"I", 0x17}, {"O", 0x18}, {"P", 0x19},
    {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20}, {"F", 0x21}, {"G", 0x22},
    {"H", 0x23}, {"J", 0x24}, {"K", 0x25}, {"L", 0x26},
    {"Z", 0x2C}, {"X", 0x2D}, {"C", 0x2E}, {"V", 0x2F}, {"B", 0x30},
    {"N", 0x31}, {"M", 0x32},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"F11", 0x57}, {"F12", 0x58},
});

// The lambda takes unsigned char because toupper is undefined for the negative values that bytes
// above 7Fh have where char is signed.
std::string upper(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

uint8_t key_or_throw(std::string_view name, std::string_view token) {
    if (const auto code = scan_code_of(name)) return *code;
    throw KeyScriptError(fmt::format("unknown key \"{}\" in token \"{}\" (keys: F1..F12, Esc, Enter, Space, 0..9, A..Z)", name, token));
}

uint64_t frames_or_throw(std::string_view digits, std::string_view token) {
    uint64_t n = 0;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, n);
    // from_chars stops at the first character that is no digit, so "+70x" is caught by the end
    // pointer and "++5" by the error code. A number too big for 64 bits also fails here, while
    // "+0" passes and moves nothing.
    if (digits.empty() || ec != std::errc{} || ptr != end) {
        throw KeyScriptError(fmt::format("\"{}\": a wait is + followed by a number of frames, like +70", token));
    }
    if (n > max_script_frame) throw KeyScriptError(fmt::format("\"{}\": the wait is too long", token));
    return n;
}

}  // namespace

std::optional<uint8_t> scan_code_of(std::string_view key_name) {
    const std::string name = upper(key_name);
    for (const auto& k : named_keys) {
        if (k.name == name) return k.make;
    }
    return std::nullopt;
}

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
            // Each wait is limited before it is added and the sum is checked right after, so the
            // running frame cannot wrap round.
            frame += frames_or_throw(token.substr(1), token);
            if (frame > max_script_frame) throw KeyScriptError(fmt::format("the script runs past frame {}", max_script_frame));
            continue;
        }
        const std::string word = upper(token);
        if (word.starts_with("DOWN:")) {
            // The name is cut from the token as written, not from the folded copy, so an error
            // message shows the script's own spelling. A bare "down:" leaves an empty name, which
            // is rejected as unknown.
            events.push_back({frame, key_or_throw(token.substr(5), token)});
        } else if (word.starts_with("UP:")) {
            events.push_back({frame, static_cast<uint8_t>(key_or_throw(token.substr(3), token) | break_bit)});
        } else {
            const uint8_t make = key_or_throw(token, token);
            events.push_back({frame, make});
            events.push_back({frame + press_length_frames, static_cast<uint8_t>(make | break_bit)});
        }
    }
    // A release two frames on may fall after presses written later in the
    // script; within a frame the script's order holds.
    std::ranges::stable_sort(events, {}, &KeyEvent::frame);
    return events;
}

// Whole blocks of 70086 frames, 1000 s each, are split off so that only the remainder is
// multiplied by 1e12, which stays below 7.1e16. Frame 70087 gives 1e12 + 14268184 ns.
platform::Nanos frame_start(uint64_t n) {
    const auto whole = static_cast<int64_t>(n) / frame_rate_millihertz;
    const auto rest = static_cast<int64_t>(n) % frame_rate_millihertz;
    return platform::Nanos{whole * nanos_per_second_milli + rest * nanos_per_second_milli / frame_rate_millihertz};
}

}  // namespace melovra::host
