/*
 * Sums up an import on stderr: one line of the tune's shape, then the report's tallies. Tables
 * without entries and zero counts print nothing, so an import with nothing to report gives that
 * single line.
 */
#include "module_summary.h"

#include <fmt/core.h>

#include <cstdio>

namespace melovra::tools {

namespace {

void print_counts(const char* heading, const std::map<std::string, unsigned>& counts) {
    if (counts.empty()) return;
    fmt::print(stderr, "{}:\n", heading);
    // The map iterates in key order, so the lines come out sorted by name, not by count.
    for (const auto& [what, n] : counts) fmt::print(stderr, "  {:<40} {:>6}\n", what, n);
}

}  // namespace

void print_import_summary(const ImportResult& result) {
    const auto& r = result.report;
    unsigned samples = 0;
    // Adds 1 for a filled slot and 0 for an empty one.
    for (const auto& s : result.tune.samples) samples += s.has_value();
    fmt::print(stderr, "imported \"{}\": {} channels, {} order positions, {} patterns, {} samples\n", result.tune.title,
               result.tune.channels, result.tune.orders.size(), result.tune.patterns.size(), samples);
    print_counts("converted", r.converted);
    print_counts("approximated", r.approximated);
    print_counts("dropped", r.dropped);
    if (r.unmatched_periods) fmt::print(stderr, "periods moved to the nearest table entry: {}\n", r.unmatched_periods);
    if (r.truncated_samples) fmt::print(stderr, "samples cut at their loop end: {}\n", r.truncated_samples);
}

}  // namespace melovra::tools
