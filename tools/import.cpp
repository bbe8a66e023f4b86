// melovra import: a 31-sample tracker module to a tune file.
#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "command.h"
#include "files.h"
#include "import/mod_import.h"

namespace {

struct Options {
    std::string input, output;
    bool strict = false;
};

void print_counts(const char* heading, const std::map<std::string, unsigned>& counts) {
    if (counts.empty()) return;
    fmt::print(stderr, "{}:\n", heading);
    for (const auto& [what, n] : counts) fmt::print(stderr, "  {:<40} {:>6}\n", what, n);
}

std::vector<size_t> iota(size_t n) {
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

// The tune channel no module channel went to.
size_t empty_channel(const melovra::ImportReport& r) {
    for (size_t c = 0;; ++c) {
        if (std::find(r.channel_map.begin(), r.channel_map.end(), c) == r.channel_map.end()) return c;
    }
}

int run(const Options& o) {
    melovra::tools::refuse_overwriting(o.output, {o.input});
    const std::vector<uint8_t> bytes = melovra::files::read_input(o.input, melovra::tools::module_input);
    melovra::ImportResult result;
    try {
        result = melovra::import_mod(bytes);
    } catch (const melovra::ImportError& e) {
        throw melovra::tools::ToolError(fmt::format("{}: {}", o.input, e.what()));
    }
    const auto& r = result.report;
    unsigned samples = 0;
    for (const auto& s : result.tune.samples) samples += s.has_value();
    fmt::print(stderr, "imported \"{}\": {} channels, {} order positions, {} patterns, {} samples\n", result.tune.title,
               result.tune.channels, result.tune.orders.size(), result.tune.patterns.size(), samples);
    fmt::print(stderr, "channels: module {} -> tune {}{}\n", fmt::join(iota(r.channel_map.size()), " "), fmt::join(r.channel_map, " "),
               r.padding_channels ? fmt::format(" (tune {} left empty, so each channel keeps its side)", empty_channel(r)) : "");
    if (r.unused_patterns) fmt::print(stderr, "patterns the song never plays, left out: {}\n", r.unused_patterns);
    print_counts("converted", r.converted);
    print_counts("approximated", r.approximated);
    print_counts("dropped", r.dropped);
    if (r.unmatched_periods) fmt::print(stderr, "periods moved to the nearest table entry: {}\n", r.unmatched_periods);
    if (r.truncated_samples) fmt::print(stderr, "samples cut at their loop end: {}\n", r.truncated_samples);
    if (r.short_samples) {
        fmt::print(stderr, "sample data cut off or missing: {} samples, {} bytes missing\n", r.short_samples, r.missing_sample_bytes);
    }
    if (o.strict && (r.total_dropped() > 0 || r.short_samples > 0)) {
        fmt::print(stderr, "melovra: --strict: {} effects would be dropped, {} samples lack data; nothing written\n", r.total_dropped(),
                   r.short_samples);
        return 1;
    }
    melovra::tools::write_output(o.output, melovra::write_tune(result.tune));
    return 0;
}

void setup(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("import", "Convert a 31-sample tracker module (M.K., FLT4, 1CHN..32CH) into a tune file");
    cmd->add_option("MODULE", options->input, "module file")->required();
    cmd->add_option("-o,--output", options->output, "tune file to write (- for standard output)")->required();
    cmd->add_flag("--strict", options->strict, "fail (exit 1) if any effect would be dropped or sample data is missing");
    cmd->callback([options, &exit_code] { exit_code = run(*options); });
}

const bool registered = melovra::tools::register_command(&setup);

}  // namespace
