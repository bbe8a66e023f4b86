// melovra_soak: the soak run of MELOVRA!.EXE (make soak). Prints its progress
// and a summary; exits 1 if anything was wrong, 2 if it could not run.
#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <exception>
#include <string>

#include "host/settings.h"
#include "soak/soak.h"

namespace {

using namespace melovra;

// Called from inside the run through options.progress. The soak refreshes rss_end_kib before each
// call, so RSS here is the current size, not a final one.
void print_progress(const soak::Summary& s) {
    fmt::print("{:6.0f} s  {} tune switches, {} picture switches, {} blocks, {} queries, RSS {} KiB, {} violations\n", s.virtual_seconds,
               s.tune_switches, s.picture_switches, s.blocks, s.query_checks, s.rss_end_kib, s.violation_count);
    // Without the flush, a piped or redirected stdout would hold these lines back in its buffer.
    std::fflush(stdout);
}

void print_summary(const soak::Summary& s, const soak::Options& o, double real_seconds) {
    fmt::print("soak summary (seed {})\n", o.seed);
    fmt::print("  virtual time      {:.1f} s ({:.1f} s real)\n", s.virtual_seconds, real_seconds);
    fmt::print("  key presses       {} ({} held)\n", s.presses, s.held_keys);
    fmt::print("  tune switches     {}\n", s.tune_switches);
    fmt::print("  picture switches  {}\n", s.picture_switches);
    // The last block of a playback gets no end interrupt, so the difference counts stops: 3
    // playbacks of 100 blocks give 300 started, 297 ended and 3 cut short.
    fmt::print("  DMA blocks        {} started: {} ended by their interrupt, {} cut short by a tune switch or the quit\n", s.blocks,
               s.interrupts, s.blocks - s.interrupts);
    fmt::print("  block length      {:.3f} ms at the card's rate; {:.3f} .. {:.3f} ms from start to end interrupt\n", s.block_ms,
               s.shortest_block_ms, s.longest_block_ms);
    fmt::print("  halves compared   {} with the reference render; {} bytes the card played with the halves handed to it\n",
               s.halves_compared, s.bytes_compared);
    fmt::print("  status queries    {} checked\n", s.query_checks);
    // Taken at the first playback; a later one that finds another value is reported as a
    // violation.
    fmt::print("  DOS memory        largest free block {} paragraphs with every tune\n", s.largest_free_paragraphs);
    fmt::print("  host RSS          {} KiB after the warm-up, {} KiB at the end\n", s.rss_start_kib, s.rss_end_kib);
    fmt::print("  exit status       {}{}{}\n", s.exit_status, s.exit_message.empty() ? "" : ": ", s.exit_message);
    // Findings keeps the words of the first 20 only but counts all: 25 violations print 20 lines,
    // then the total.
    for (const std::string& v : s.violations) fmt::print("  VIOLATION {}\n", v);
    if (s.violation_count > s.violations.size()) fmt::print("  ... {} violations in all\n", s.violation_count);
    fmt::print("{}\n", s.passed() ? "PASS" : fmt::format("FAIL: {} violations", s.violation_count));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The soak run: MELOVRA!.EXE headless under a seeded storm of key presses, checked all the while", "melovra_soak"};
    soak::Options options;
    // Set before the options are registered, because capture_default_str copies the value held at
    // that moment into the help text.
    options.rss_growth_limit_kib = 1024;
    std::string program = (host::executable_directory() / "MELOVRA!.EXE").string();
    app.add_option("--seconds", options.seconds, "virtual seconds to run")->capture_default_str()->check(CLI::Range(20u, 36'000u));
    app.add_option("--seed", options.seed, "seed of the key storm")->capture_default_str();
    app.add_option("--program", program, "the packed program")->capture_default_str();
    app.add_option("--rss-limit", options.rss_growth_limit_kib, "KiB the host's resident memory may grow after the warm-up (0: any)")
        ->capture_default_str();
    // Returns from main by itself on --help or a bad argument, such as --seconds 10, with CLI11's
    // own exit code.
    CLI11_PARSE(app, argc, argv);
    // Copied only now, as parsing may have replaced the default path.
    options.program = program;
    options.progress = print_progress;

    fmt::print("soak: {} s of virtual time, seed {}, {}\n", options.seconds, options.seed, program);
    std::fflush(stdout);
    try {
        // A steady clock, so that setting the system time during a long run can't distort the real
        // duration.
        const auto start = std::chrono::steady_clock::now();
        const soak::Summary summary = soak::run_soak(options);
        const std::chrono::duration<double> real = std::chrono::steady_clock::now() - start;
        print_summary(summary, options, real.count());
        return summary.passed() ? 0 : 1;
    } catch (const std::exception& e) {
        // Reached when, for instance, the program file can't be read or lacks a tune; violations
        // don't throw, they come back in the summary.
        fmt::print(stderr, "melovra_soak: {}\n", e.what());
        return 2;
    }
}
