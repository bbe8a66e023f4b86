// melovra: tools for the music disk's tunes and pictures.
#include <fmt/core.h>

#include <cstdio>
#include <exception>

#include "command.h"
#include "files/stop_signals.h"

namespace melovra::tools {

std::vector<CommandSetup>& commands() {
    static std::vector<CommandSetup> all;
    return all;
}

}  // namespace melovra::tools

int main(int argc, char** argv) {
    CLI::App app{"melovra: render, inspect, pack and convert the music disk's tunes and pictures"};
    app.require_subcommand(1);
    int exit_code = 0;
    melovra::files::catch_stop_signals();
    for (auto setup : melovra::tools::commands()) setup(app, exit_code);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const melovra::files::Interrupted& e) {
        fmt::print(stderr, "melovra: stopped by {}\n", melovra::files::signal_name(e.signal));
        return e.exit_status();
    } catch (const melovra::tools::ToolError& e) {
        fmt::print(stderr, "melovra: {}\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        fmt::print(stderr, "melovra: {}\n", e.what());
        return 1;
    }
    return exit_code;
}
