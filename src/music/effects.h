#pragma once
// Effect letters of a pattern cell (ASCII) and the bits of vibrato_control.
// Any other value, 0 included, is no effect.
#include <cstdint>
#include <string_view>

namespace melovra {

enum class Effect : uint8_t {
    set_speed_or_tempo = 'A',    // row read: 0..31 speed, 32..255 tempo
    set_vibrato_control = 'B',   // row read: bits ORed into vibrato_control
    set_volume = 'C',            // row read: 64 and above mean 64
    slide_down = 'D',            // every tick: period units added
    arpeggio = 'G',              // every tick: two half-step offsets
    position_jump = 'J',         // after the row: order position
    volume_slide = 'L',          // every tick: signed volume change
    pattern_break = 'P',         // after the row: row of the next position
    sample_offset = 'S',         // row read: thousands of bytes skipped
    slide_up = 'U',              // every tick: period units taken off
    vibrato = 'V',               // every tick: speed and depth nibbles
};

constexpr uint8_t letter(Effect e) { return static_cast<uint8_t>(e); }

// Every letter of Effect, in alphabetical order.
inline constexpr std::string_view effect_letters = "ABCDGJLPSUV";

namespace vibrato_bits {
inline constexpr uint8_t waveform = 0x03;       // 0 sine, 1 ramp, 2 and 3 square
inline constexpr uint8_t restart_phase = 0x04;  // phase back to 0 at every row
inline constexpr uint8_t kept = 0x0F;           // 'B' can set these, never clear them
}  // namespace vibrato_bits

inline constexpr uint8_t max_volume = 64;  // the volume table has rows 0..64

}  // namespace melovra
