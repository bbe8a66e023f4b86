#include "host/keys/pc_keyboard.h"

#include <array>
#include <cctype>
#include <string>

#include "platform/ascii_case.h"

namespace melovra::host {

namespace {

// USB usage → set-1 make code for the usages 04h..65h (the main block,
// function keys, navigation, keypad); 0 where the PC has no such key.
// Letters are in alphabetical order in USB and in row order on the PC.
constexpr std::array<uint8_t, 0x66> main_block = {
    0, 0, 0, 0,
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,                    // 1..9, 0
    0x1C, 0x01, 0x0E, 0x0F, 0x39,                                                  // Enter Esc Backspace Tab Space
    0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35,        // - = [ ] \ # ; ' ` , . /
    0x3A,                                                                          // Caps Lock
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,        // F1..F12
    0, 0x46, 0,                                                                    // Print Screen, Scroll Lock, Pause
    0x52, 0x47, 0x49, 0x53, 0x4F, 0x51,                                            // Insert Home PgUp Delete End PgDn (E0)
    0x4D, 0x4B, 0x50, 0x48,                                                        // Right Left Down Up (E0)
    0x45, 0x35, 0x37, 0x4A, 0x4E, 0x1C,                                            // Num Lock, keypad / * - + Enter
    0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53,              // keypad 1..9, 0, .
    0x56, 0,                                                                       // the 102nd key, Application
};

constexpr bool extended_usage(uint16_t usage) {
    return (usage >= 0x49 && usage <= 0x52) || usage == 0x54 || usage == 0x58;
}

// Ctrl, Shift, Alt, GUI: left then right.
constexpr std::array<PcKey, 8> modifiers{{
    {0x1D, false}, {0x2A, false}, {0x38, false}, {0x5B, true},
    {0x1D, true}, {0x36, false}, {0x38, true}, {0x5C, true},
}};

struct NamedUsage {
    std::string_view name;
    uint16_t usage;
};
constexpr std::array<NamedUsage, 3> named{{{"ESC", 0x29}, {"ENTER", 0x28}, {"SPACE", 0x2C}}};

constexpr uint16_t usage_a = 0x04, usage_1 = 0x1E, usage_0 = 0x27, usage_f1 = 0x3A;

}  // namespace

std::optional<PcKey> pc_key_of_usb_usage(uint16_t usage) {
    if (usage >= 0xE0 && usage <= 0xE7) return modifiers[usage - 0xE0];
    if (usage >= main_block.size() || main_block[usage] == 0) return std::nullopt;
    return PcKey{main_block[usage], extended_usage(usage)};
}

std::optional<uint16_t> usb_usage_of_name(std::string_view name) {
    const std::string upper = platform::upper_case(name);
    if (upper.size() == 1 && upper[0] >= 'A' && upper[0] <= 'Z') return static_cast<uint16_t>(usage_a + (upper[0] - 'A'));
    if (upper.size() == 1 && upper[0] == '0') return usage_0;
    if (upper.size() == 1 && upper[0] >= '1' && upper[0] <= '9') return static_cast<uint16_t>(usage_1 + (upper[0] - '1'));
    if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F') {
        int n = 0;
        for (size_t i = 1; i < upper.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(upper[i]))) return std::nullopt;
            n = n * 10 + (upper[i] - '0');
        }
        if (upper[1] != '0' && n >= 1 && n <= 12) return static_cast<uint16_t>(usage_f1 + n - 1);
        return std::nullopt;
    }
    for (const auto& k : named) {
        if (k.name == upper) return k.usage;
    }
    return std::nullopt;
}

std::vector<uint8_t> scan_bytes(PcKey key, bool release) {
    std::vector<uint8_t> bytes;
    if (key.extended) bytes.push_back(extended_prefix);
    bytes.push_back(release ? static_cast<uint8_t>(key.make | release_bit) : key.make);
    return bytes;
}

}  // namespace melovra::host
