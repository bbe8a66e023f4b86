#pragma once
// Converts a 31-sample tracker module ("M.K.", "M!K!", "FLT4", "1CHN".."9CHN",
// "10CH".."32CH") into a tune of our format. Cells are carried over by what
// they do, not by their letter, as a module player would play them along the
// song; where our player acts differently the closest result is chosen and
// counted, and effects it does not have are dropped and counted.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "music/tune_writer.h"

namespace melovra {

struct ImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ImportReport {
    // Cells, keyed by a short description of what the module cell does
    // ("0xy arpeggio", "note without sample number", ...).
    std::map<std::string, unsigned> converted, approximated, dropped;
    unsigned unmatched_periods = 0;  // periods off the table, moved to the nearest entry
    // Notes beyond the table's three octaves that still play another note:
    // no slot was free for a resampled copy of their sample, or they lie
    // beyond the two octaves a copy reaches.
    unsigned moved_notes = 0;
    unsigned octave_copies = 0;      // samples copied an octave or two up or down for such notes
    unsigned truncated_samples = 0;  // sample data after a loop's end, never heard, cut
    // Tune channel of each module channel: within every group of four the
    // module's left, right, right, left go to our first, second, second and
    // first byte of a frame (even and odd channels). An odd count gets one
    // empty channel more.
    std::vector<uint16_t> channel_map;
    uint16_t padding_channels = 0;
    unsigned unused_patterns = 0;   // stored but never named by the song, left out
    unsigned short_samples = 0;     // samples whose data the file cuts off or lacks
    size_t missing_sample_bytes = 0;

    unsigned total_dropped() const;
};

struct ImportResult {
    TuneSpec tune;
    ImportReport report;
};

// Whether the bytes carry one of the tags above at offset 1080, which is all
// that tells such a module from other files (a tune file holds reserved zero
// bytes of its first sample record there). 15-sample modules have no tag and
// are not taken for modules.
bool is_module(std::span<const uint8_t> bytes);

// Throws ImportError when the bytes are not such a module, or when the module
// cannot be played by the player (its song uses more patterns than the 64 KiB
// pattern window reaches).
ImportResult import_mod(std::span<const uint8_t> bytes);

}  // namespace melovra
