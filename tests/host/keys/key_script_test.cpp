/*
 * Checks how a key script turns into timed key events, which bad tokens it refuses, and when a
 * frame starts in nanoseconds. The parser keeps a current frame that only the +N tokens move;
 * events are expected in order of frame, and within one frame in script order. The comparison
 * covers the whole list, so a wrong order fails like a wrong code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys/key_script.h"

using namespace melovra::host;

namespace {

struct Case {
    const char* script;
    std::vector<KeyEvent> events;
};

}  // namespace

TEST(KeyScript, TokensBecomeScanCodesAtTheirFrames) {
    // A bare key is pressed at the current frame and released two frames later, with bit 7 added
    // to its code: 0x3B becomes 0xBB. In "Esc +10 F2" the wait counts from the press at 0 and not
    // from the release at 2, so F2 goes down at 10.
    const std::vector<Case> cases = {
        {"", {}},
        {"F1", {{0, 0x3B}, {2, 0xBB}}},
        {"Esc +10 F2", {{0, 0x01}, {2, 0x81}, {10, 0x3C}, {12, 0xBC}}},
        // Tokens without a wait between them press in the same frame, in
        // script order, and their releases follow two frames on.
        {"F2 F7", {{0, 0x3C}, {0, 0x41}, {2, 0xBC}, {2, 0xC1}}},
        // A release lands after a press the script wrote later.
        {"+1 F1 +1 F2", {{1, 0x3B}, {2, 0x3C}, {3, 0xBB}, {4, 0xBC}}},
        {"down:F10 +100 up:F10", {{0, 0x44}, {100, 0xC4}}},
        {"  DOWN:esc\t+0   Up:ESC ", {{0, 0x01}, {0, 0x81}}},
        {"space enter a z q m l 0 9 1 f11 F12 f9",
         {{0, 0x39}, {0, 0x1C}, {0, 0x1E}, {0, 0x2C}, {0, 0x10}, {0, 0x32}, {0, 0x26}, {0, 0x0B}, {0, 0x0A}, {0, 0x02},
          {0, 0x57}, {0, 0x58}, {0, 0x43},
          {2, 0xB9}, {2, 0x9C}, {2, 0x9E}, {2, 0xAC}, {2, 0x90}, {2, 0xB2}, {2, 0xA6}, {2, 0x8B}, {2, 0x8A}, {2, 0x82},
          {2, 0xD7}, {2, 0xD8}, {2, 0xC3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_key_script(c.script), c.events) << "script: \"" << c.script << "\"";
    }
}

TEST(KeyScript, BadTokensAreNamedInTheError) {
    // The second string must appear in the error. In the last row the waits add up to frame
    // 10,000,000, so the error names a frame limit and not a token.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"F1 F13", "F13"}, {"+", "\"+\""}, {"+x", "+x"}, {"+-1", "+-1"}, {"down:", "down:"},
        {"up:Q1", "Q1"}, {"+99999999999", "+99999999999"}, {"Esc,F1", "Esc,F1"}, {"+5000000 +5000000", "past frame"},
    };
    for (const auto& [script, named] : cases) {
        try {
            parse_key_script(script);
            // Without this a script that was wrongly accepted would pass unnoticed.
            ADD_FAILURE() << "accepted: " << script;
        } catch (const KeyScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << script << " -> " << e.what();
        }
    }
}

TEST(KeyScript, FrameStartsAreExactWholeNanoseconds) {
    // Up to the last script frame the product still fits 64 bits unsigned.
    const auto exact = [](uint64_t n) { return static_cast<int64_t>(n * 1'000'000'000'000ull / 70'086); };
    for (const uint64_t n : std::vector<uint64_t>{0, 1, 2, 69, 70, 70'085, 70'086, 210'259, 4'205'160, max_script_frame}) {
        EXPECT_EQ(frame_start(n).count, exact(n)) << "frame " << n;
    }
    EXPECT_EQ(frame_start(70'086), melovra::platform::seconds(1000));  // 70,086 frames at 70.086 Hz
    // The exact value is about 14,268,184.8, so rounding to nearest would give 185 at the end.
    EXPECT_EQ(frame_start(1).count, 14'268'184);
}
