#pragma once
// The PC keyboard's scan codes (set 1, what the 8042 hands the CPU), found
// from a key's USB HID usage (page 07h; SDL's scancodes are these numbers) or
// from a key script's key name.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace melovra::host {

struct PcKey {
    uint8_t make = 0;       // break = make | 0x80
    bool extended = false;  // the keys the AT keyboard added send E0h first
};

inline constexpr uint8_t extended_prefix = 0xE0;
inline constexpr uint8_t release_bit = 0x80;

// Nothing for keys the PC keyboard does not have (and for Print Screen and
// Pause, whose multi-byte sequences the program never needs).
std::optional<PcKey> pc_key_of_usb_usage(uint16_t usage);

// Key names of scripts: F1..F12, Esc, Enter, Space, 0..9, A..Z, any case.
std::optional<uint16_t> usb_usage_of_name(std::string_view name);

// The bytes the keyboard sends when the key goes down or up.
std::vector<uint8_t> scan_bytes(PcKey key, bool release);

}  // namespace melovra::host
