/*
 * Prints an import's result to stderr in a fixed order: the tune's shape, the channel map, the
 * effect counts, then what was done to notes and samples to make them fit. Lines whose count is
 * zero and headings with nothing under them are left out, so only the first two lines appear in
 * every case.
 */
#include "render/import_summary.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace melovra {

namespace {

void print_counts(const char* heading, const std::map<std::string, unsigned>& counts) {
    if (counts.empty()) return;
    fmt::print(stderr, "{}:\n", heading);
    // A std::map yields the names in sorted order; one longer than 40 characters pushes its count
    // right instead of being cut.
    for (const auto& [what, n] : counts) fmt::print(stderr, "  {:<40} {:>6}\n", what, n);
}

std::vector<size_t> iota(size_t n) {
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

// The tune channel no module channel went to.
size_t empty_channel(const ImportReport& r) {
    // Needs no upper bound: a map of n entries can't hold all of 0 to n, so a free number turns up
    // by n. For 0 1 3 it returns 2.
    for (size_t c = 0;; ++c) {
        if (std::find(r.channel_map.begin(), r.channel_map.end(), c) == r.channel_map.end()) return c;
    }
}

}  // namespace

void print_import_summary(const ImportResult& result) {
    const auto& r = result.report;
    unsigned samples = 0;
    // Counts the filled slots only, as the list's size would include the empty ones.
    for (const auto& s : result.tune.samples) samples += s.has_value();
    fmt::print(stderr, "imported \"{}\": {} channels, {} order positions, {} patterns, {} samples\n", result.tune.title,
               result.tune.channels, result.tune.orders.size(), result.tune.patterns.size(), samples);
    // The module side is just 0, 1, 2 and so on, so each number pairs with the map entry at the
    // same position.
    fmt::print(stderr, "channels: module {} -> tune {}{}\n", fmt::join(iota(r.channel_map.size()), " "), fmt::join(r.channel_map, " "),
               r.padding_channels ? fmt::format(" (tune {} left empty, so each channel keeps its side)", empty_channel(r)) : "");
    if (r.unused_patterns) fmt::print(stderr, "patterns the song never plays, left out: {}\n", r.unused_patterns);
    print_counts("converted", r.converted);
    print_counts("approximated", r.approximated);
    print_counts("dropped", r.dropped);
    if (r.unmatched_periods) fmt::print(stderr, "periods moved to the nearest table entry: {}\n", r.unmatched_periods);
    if (r.octave_copies)
        fmt::print(stderr, "samples copied an octave or two up or down, for notes beyond the table: {}\n",
                   r.octave_copies);
    if (r.moved_notes)
        fmt::print(stderr, "notes beyond the table's three octaves, moved to another note: {}\n", r.moved_notes);
    if (r.truncated_samples) fmt::print(stderr, "samples cut at their loop end: {}\n", r.truncated_samples);
    if (r.short_samples) {
        fmt::print(stderr, "sample data cut off or missing: {} samples, {} bytes missing\n", r.short_samples, r.missing_sample_bytes);
    }
}

}  // namespace melovra
