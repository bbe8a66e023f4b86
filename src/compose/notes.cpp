#include "compose/notes.h"

#include <stdexcept>

#include "music/pitch_tables.h"

namespace melovra::compose {

namespace {

// Semitone of each letter above C; the sharps follow from '#'.
constexpr std::string_view letters = "C D EF G A B";

}  // namespace

uint16_t note_period(uint8_t index) {
    if (index >= note_count) throw std::out_of_range("note index beyond B-3");
    return period_at(0, index);
}

std::optional<uint8_t> parse_note(std::string_view text) {
    if (text.size() != 3) return std::nullopt;
    // The position in `letters` is the semitone: F is found at 5, so F#2 gives 12 + 5 + 1 = 18. A
    // space is found too, hence the test for it below.
    const size_t letter = letters.find(text[0]);
    if (text[0] == ' ' || letter == std::string_view::npos) return std::nullopt;
    size_t semitone = letter;
    if (text[1] == '#') {
        // E# and B# are written as F and C in a tracker.
        if (text[0] == 'E' || text[0] == 'B') return std::nullopt;
        ++semitone;
    } else if (text[1] != '-') {
        return std::nullopt;
    }
    if (text[2] < '1' || text[2] > '3') return std::nullopt;
    return static_cast<uint8_t>((text[2] - '1') * notes_per_octave + semitone);
}

// The period must not be 0, as it divides.
uint32_t playback_rate(uint16_t period) { return 1'000'000'000u / (279u * period); }

}  // namespace melovra::compose
