#pragma once
// Converts a 31-sample tracker module ("M.K.", "M!K!", "FLT4", "4CHN".."8CHN",
// "10CH".."32CH") into a tune of our format. Effects are carried over by what
// they do, not by their letter; where our player acts differently the closest
// result is chosen and counted, and effects it does not have are dropped and
// counted.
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
    // Keyed by a short description of the module effect ("0xy arpeggio", ...).
    std::map<std::string, unsigned> converted, approximated, dropped;
    unsigned unmatched_periods = 0;  // periods off the table, moved to the nearest entry
    unsigned truncated_samples = 0;  // sample data after a loop's end, never heard, cut

    unsigned total_dropped() const;
};

struct ImportResult {
    TuneSpec tune;
    ImportReport report;
};

// Throws ImportError when the bytes are not such a module, or when the module
// cannot be played by the player (more patterns than its 64 KiB pattern window reaches).
ImportResult import_mod(std::span<const uint8_t> bytes);

}  // namespace melovra
