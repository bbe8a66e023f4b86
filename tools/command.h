#pragma once
// The `melovra` command's subcommands register themselves here with their
// name and one line for the help; each one's setup fills its CLI11
// subcommand (options, and a callback that sets the process exit code).
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/machine_config.h"

namespace melovra::tools {

using CommandSetup = void (*)(CLI::App* command, int& exit_code);

struct Command {
    std::string_view name;
    std::string_view description;
    CommandSetup setup;
};

std::vector<Command>& commands();
inline bool register_command(std::string_view name, std::string_view description, CommandSetup setup) {
    commands().push_back({name, description, setup});
    return true;
}

// The card a `--card` option names: "sb" a Sound Blaster, "pro" a Pro.
// A tune that never wraps stops here in `render` and `play`, and the most
// --seconds takes.
constexpr uint32_t longest_seconds = 60 * 60;

inline platform::CardConfig::Model card_model(std::string_view card) {
    return card == "sb" ? platform::CardConfig::Model::sound_blaster : platform::CardConfig::Model::sound_blaster_pro;
}

// A failure a user must read: printed as "melovra: <what>" on stderr, exit 1.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line that cannot be carried out as given, found by the command
// itself rather than the argument library (a combination of arguments, a
// name that cannot be what the option wants): printed as the library's
// usage errors are, "melovra SUBCOMMAND: <what> (see ... --help)", exit 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace melovra::tools
