// melovra compose: a score (content/tunes/*.score) to a tune file.
#include <fmt/core.h>

#include <string>
#include <vector>

#include "command.h"
#include "compose/compile_score.h"
#include "compose/score_parser.h"
#include "files/input_kinds.h"
#include "files/named_output.h"
#include "music/tune_writer.h"
#include "platform/printable.h"

namespace {

struct ComposeOptions {
    std::string score;
    std::string output;
};

// Only a parse error is caught here and gives 1; what reading, compiling or writing throws goes on
// to the caller.
int compose(const ComposeOptions& o) {
    using namespace melovra::compose;
    // Comes before any writing, so a score named as its own output is not lost.
    melovra::files::refuse_overwriting_named(o.output, {o.score});
    const std::vector<uint8_t> text = melovra::files::read_input(o.score, melovra::files::score_input);
    Score score;
    try {
        score = parse_score(std::string(text.begin(), text.end()), o.score);
    } catch (const ScoreError& e) {
        // The compiler form, file:line:column: error: ..., so editors can jump there.
        fmt::print(stderr, "{}\n", melovra::platform::printable_utf8(located(e.file, e.pos, "error: " + e.message)));
        return 1;
    }
    // Warnings neither stop the compile nor change the exit status.
    for (const std::string& w : score.warnings) fmt::print(stderr, "{}\n", melovra::platform::printable_utf8(w));
    // The whole tune is built in memory first, so a failure in compiling leaves the output
    // untouched.
    const std::vector<uint8_t> tune = melovra::write_tune(compile_score(score));
    melovra::files::write_named_output(o.output, tune);
    // With - the tune's bytes go to standard output, so the stream for this report depends on the
    // output name.
    fmt::print(melovra::files::report_stream(o.output),
               "{}: \"{}\", {} channels, {} patterns, {} positions, {} instruments, {} bytes\n",
               melovra::platform::printable_utf8(o.output), melovra::platform::printable_utf8(score.title),
               score.channels, score.patterns.size(), score.orders.size(), score.instruments.size(), tune.size());
    return 0;
}

// The options are filled during parsing, after this function has returned: the callback's shared
// pointer keeps them alive, and exit_code, held by reference, must outlive the parse.
void setup(CLI::App* cmd, int& exit_code) {
    auto options = std::make_shared<ComposeOptions>();
    cmd->add_option("SCORE", options->score, "the score to compile")->required();
    cmd->add_option("-o,--output", options->output, "the tune file to write (QSX; - for standard output)")->required();
    cmd->callback([options, &exit_code] { exit_code = compose(*options); });
}

// Initialising this constant is what adds the subcommand to the list.
const bool registered = melovra::tools::register_command(
    "compose", "Compile a score (instruments, patterns, order list) into a tune file", &setup);

}  // namespace
