// melovra import: a 31-sample tracker module to a tune file.
#include <fmt/core.h>

#include "command.h"
#include "files/input_kinds.h"
#include "files/named_output.h"
#include "import/mod_import.h"
#include "render/import_summary.h"

namespace {

struct Options {
    std::string input, output;
    bool strict = false;
};

int run(const Options& o) {
    // Checked before the module is read, so a command naming one file as both input and output
    // stops at once.
    melovra::files::refuse_overwriting_named(o.output, {o.input});
    const std::vector<uint8_t> bytes = melovra::files::read_input(o.input, melovra::files::module_input);
    melovra::ImportResult result;
    try {
        result = melovra::import_mod(bytes);
    } catch (const melovra::ImportError& e) {
        throw melovra::tools::ToolError(fmt::format("{}: {}", o.input, e.what()));
    }
    const auto& r = result.report;
    melovra::print_import_summary(result);
    // Any one of the three is enough: a single moved note fails a strict run. The summary has been
    // printed by then, and the return comes before the write, so the output is not touched.
    if (o.strict && (r.total_dropped() > 0 || r.moved_notes > 0 || r.short_samples > 0)) {
        fmt::print(
            stderr,
            "melovra: --strict: {} effects would be dropped, {} notes moved, {} samples lack data; nothing written\n",
            r.total_dropped(), r.moved_notes, r.short_samples);
        return 1;
    }
    melovra::files::write_named_output(o.output, melovra::write_tune(result.tune));
    return 0;
}

void setup(CLI::App* cmd, int& exit_code) {
    // Shared with the callback, which runs after setup has returned; `exit_code` is captured by
    // reference, so it must outlive the parse.
    auto options = std::make_shared<Options>();
    cmd->add_option("MODULE", options->input, "module file")->required();
    cmd->add_option("-o,--output", options->output, "tune file to write (- for standard output)")->required();
    cmd->add_flag("--strict", options->strict,
                  "fail (exit 1) if any effect would be dropped, a note moved to another or sample data is missing");
    cmd->callback([options, &exit_code] { exit_code = run(*options); });
}

const bool registered = melovra::tools::register_command(
    "import", "Convert a 31-sample tracker module (M.K., FLT4, 1CHN..32CH) into a tune file", &setup);

}  // namespace
