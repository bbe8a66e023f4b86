#pragma once
// The soak run: MELOVRA!.EXE headless on the Sound Blaster Pro for minutes of
// virtual time under a seeded storm of key presses, watched all the while:
// every DMA block ends in time and with its interrupt, every half the card
// plays is the one rendered for it (none lost, none played or written
// twice), the status query agrees with what is heard, DOS memory comes out
// the same after every tune switch, host memory does not grow, and the run
// ends with exit status 0 after the final Esc Esc.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/time.h"

namespace melovra::soak {

struct Summary {
    double virtual_seconds = 0;
    int exit_status = -1;
    std::string exit_message;
    uint32_t presses = 0;
    uint32_t held_keys = 0;
    uint32_t tune_switches = 0;  // as the program made them
    uint32_t picture_switches = 0;
    uint64_t blocks = 0;
    uint64_t interrupts = 0;
    uint64_t halves_compared = 0;
    uint64_t bytes_compared = 0;
    uint64_t query_checks = 0;
    double block_ms = 0;  // a whole block at the card's rate
    double longest_block_ms = 0;
    double shortest_block_ms = 0;
    uint16_t largest_free_paragraphs = 0;
    uint64_t rss_start_kib = 0;  // after the warm-up: every tune loaded once
    uint64_t rss_end_kib = 0;    // at the end (in a progress report: now)
    uint64_t violation_count = 0;
    std::vector<std::string> violations;  // the first few, in words

    bool passed() const { return violation_count == 0; }
};

struct Options {
    uint32_t seconds = 600;  // virtual
    uint64_t seed = 1;
    std::filesystem::path program;  // MELOVRA!.EXE with its tunes packed onto it
    // How much the host's resident memory may grow from the end of the
    // warm-up to the end of the run; 0: not looked at (under AddressSanitizer
    // freed memory waits in quarantine and counts as resident).
    uint64_t rss_growth_limit_kib = 0;
    // How much longer than its length at the card's rate a DMA block may
    // take to its end interrupt.
    platform::Nanos block_slack = platform::milliseconds(1);
    // Sees the summary so far every `progress_seconds` of virtual time.
    std::function<void(const Summary&)> progress;
    uint32_t progress_seconds = 60;
};

// Runs the storm. Throws std::runtime_error when the program or its tunes
// cannot be read, std::invalid_argument when `seconds` is too short.
Summary run_soak(const Options& options);

}  // namespace melovra::soak
