/*
 * Checks the two lookups that lead to keyboard bytes: a USB usage number gives a PC key, whose
 * scan bytes are then asked for as a press and as a release, and a key name from a script gives a
 * usage number. Both must return nothing for input they do not know.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/keys/pc_keyboard.h"

using namespace melovra::host;

TEST(PcKeyboard, UsbUsagesGiveTheSet1Bytes) {
    // A release is the press with bit 7 set in the last byte; an E0 prefix stays as it is, so E0
    // 48 becomes E0 C8.
    struct Case {
        uint16_t usage;
        std::vector<uint8_t> down, up;
    };
    const std::vector<Case> cases = {
        {0x04, {0x1E}, {0x9E}},              // A
        {0x1D, {0x2C}, {0xAC}},              // Z
        {0x1E, {0x02}, {0x82}},              // 1
        {0x27, {0x0B}, {0x8B}},              // 0
        {0x29, {0x01}, {0x81}},              // Esc
        {0x3A, {0x3B}, {0xBB}},              // F1
        {0x43, {0x44}, {0xC4}},              // F10
        {0x45, {0x58}, {0xD8}},              // F12
        {0x52, {0xE0, 0x48}, {0xE0, 0xC8}},  // Up
        {0x58, {0xE0, 0x1C}, {0xE0, 0x9C}},  // keypad Enter
        {0x62, {0x52}, {0xD2}},              // keypad 0
        {0x64, {0x56}, {0xD6}},              // the 102nd key
        {0xE2, {0x38}, {0xB8}},              // left Alt
        {0xE6, {0xE0, 0x38}, {0xE0, 0xB8}},  // right Alt
    };
    for (const auto& c : cases) {
        // Must stop the test when empty, as the key is dereferenced below.
        const auto key = pc_key_of_usb_usage(c.usage);
        ASSERT_TRUE(key.has_value()) << std::hex << c.usage;
        EXPECT_EQ(scan_bytes(*key, false), c.down) << std::hex << c.usage;
        EXPECT_EQ(scan_bytes(*key, true), c.up) << std::hex << c.usage;
    }
    // Some of these sit right beside known keys: 0x46 follows F12 at 0x45, and 0x65 follows 0x64.
    for (const int none : {0x00, 0x46, 0x48, 0x65, 0x66, 0xE8, 0xFFFF}) {
        EXPECT_FALSE(pc_key_of_usb_usage(static_cast<uint16_t>(none)).has_value()) << std::hex << none;
    }
}

TEST(PcKeyboard, ScriptKeyNamesAndNothingElse) {
    EXPECT_EQ(usb_usage_of_name("f12"), 0x45);
    EXPECT_EQ(usb_usage_of_name("Esc"), 0x29);
    EXPECT_EQ(usb_usage_of_name("q"), 0x14);
    // Near misses: F01 must not count as F1, F1x must not match on its first two characters, and
    // AB must not match on its first letter.
    for (const char* bad : {"", "F0", "F01", "F13", "F1x", "FF", "Escape", "AB", "-", "ä"}) {
        EXPECT_FALSE(usb_usage_of_name(bad).has_value()) << bad;
    }
}
