#pragma once
// What every option value of every subcommand must be, applied once to the
// whole command line: numbers are written in decimal, and no value is empty.
#include <fmt/core.h>
#include <CLI/CLI.hpp>

#include <string>

namespace melovra::tools {

// On every option of `app` and its subcommands, set up so far.
void apply_argument_rules(CLI::App& app);

// A check that the value lies from `low` to `high`, both included. Its --help
// text is the argument library's own range ("INT in [0 - 100]"); its refusal
// names the numbers as a person writes them ("3601 is out of range: 0.001 to
// 3600"), the option's name put before it by the library.
template <typename T>
CLI::Validator in_range(T low, T high) {
    CLI::Validator check = CLI::Range(low, high);
    check.operation([low, high](std::string& input) {
        T value;
        if (CLI::detail::lexical_cast(input, value) && !(value < low || value > high)) return std::string{};
        return fmt::format("{} is out of range: {} to {}", input, low, high);
    });
    return check;
}

}  // namespace melovra::tools
