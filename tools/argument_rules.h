#pragma once
// What every option value of every subcommand must be, applied once to the
// whole command line: numbers are written in decimal, and no value is empty.
#include <CLI/CLI.hpp>

namespace melovra::tools {

// On every option of `app` and its subcommands, set up so far.
void apply_argument_rules(CLI::App& app);

}  // namespace melovra::tools
