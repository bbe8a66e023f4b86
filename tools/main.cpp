// melovra: tools for the music disk's tunes and pictures.
//
// Exit status: 0 done, 1 the work failed (one line on stderr says why), 2 a
// usage error (an unknown subcommand or option, a missing or bad argument),
// 128 + N stopped by signal N, 141 standard output's reader went away. The
// argument library's own codes never reach the user.
#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "argument_rules.h"
#include "command.h"
#include "files/file_error.h"
#include "files/standard_streams.h"
#include "files/stop_signals.h"
#include "host/version.h"
#include "platform/printable.h"

namespace melovra::tools {

std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}

}  // namespace melovra::tools

namespace {

constexpr int usage_error = 2;

// Only the subcommand the first word names, with its options: setting up
// all of them costs more than a short render's own start, and no other can
// be reached, as the library takes one subcommand at most. Anything else (no
// word, an option, a misspelt name) gets them all, for the help and the usage
// errors. Returns whether the first word names one.
bool add_commands(CLI::App& app, int& exit_code, int argc, char** argv) {
    const auto& all = melovra::tools::commands();
    const bool one_named = argc >= 2 && std::any_of(all.begin(), all.end(), [&](const auto& c) { return c.name == argv[1]; });
    for (const auto& command : all) {
        if (one_named && command.name != argv[1]) continue;
        command.setup(app.add_subcommand(std::string(command.name), std::string(command.description)), exit_code);
    }
    return one_named;
}

// The first word when it is no option and names no subcommand.
std::optional<std::string> unknown_subcommand(bool named, int argc, char** argv) {
    if (named || argc < 2 || argv[1][0] == '-') return std::nullopt;
    return std::string(argv[1]);
}

// "melovra" or "melovra SUBCOMMAND", as the error's first words.
std::string who(CLI::App& app) {
    const auto chosen = app.get_subcommands();
    return chosen.empty() ? "melovra" : "melovra " + chosen.front()->get_name();
}

bool is_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// One line naming what was wrong. An unknown option comes first, whatever
// else the library found missing (it may well be the misspelt option); the
// library's other messages are kept as they are.
std::string usage_message(CLI::App& app, const CLI::ParseError& e) {
    const auto extras = app.remaining(true);
    const auto option = std::find_if(extras.begin(), extras.end(), is_option);
    if (option != extras.end()) return fmt::format("unknown option '{}'", *option);
    if (dynamic_cast<const CLI::ExtrasError*>(&e) && !extras.empty()) return fmt::format("unexpected argument '{}'", extras.front());
    return e.what();
}

using melovra::files::error_line;

int usage(CLI::App& app, const std::string& message) {
    const std::string name = who(app);
    error_line(fmt::format("{}: {} (see {} --help)\n", name, melovra::platform::printable_utf8(message), name));
    return usage_error;
}

// A write to standard output failed because its reader has gone (`| head`).
bool standard_output_left(const std::exception& e) {
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    const bool broken_pipe =
        dynamic_cast<const melovra::files::ReaderGone*>(&e) || (system && system->code() == std::errc::broken_pipe);
    return broken_pipe && melovra::files::standard_output_reader_gone();
}

// What a command printed may still wait in stdio's buffer when it ends; a
// failure to write it (`> file` on a full disk) must not end as success.
// Only a run that succeeded is looked at: one that failed has said why.
int after_flushing_standard_output(int status) {
    if (status != 0 || (std::fflush(stdout) == 0 && !std::ferror(stdout))) return status;
    const int error = errno;
    if (error == EPIPE || melovra::files::standard_output_reader_gone()) return 128 + SIGPIPE;
    error_line(fmt::format("melovra: standard output: cannot write ({})\n", std::strerror(error)));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    melovra::files::settle_standard_streams();
    CLI::App app{
        "melovra: play, render, inspect, pack and convert the music disk's tunes, tracker modules and pictures",
        "melovra"};
    app.set_version_flag("-V,--version", fmt::format("melovra {}", melovra::version_text()));
    app.require_subcommand(1);
    app.footer("Exit status: 0 done, 1 the work failed (one line on stderr says why), 2 a usage error.");
    int exit_code = 0;
    melovra::files::catch_stop_signals();
    const bool named = add_commands(app, exit_code, argc, argv);
    melovra::tools::apply_argument_rules(app);
    if (const auto word = unknown_subcommand(named, argc, argv)) return usage(app, fmt::format("unknown subcommand '{}'", *word));
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return after_flushing_standard_output(app.exit(e));  // --help, --version: printed, status 0
    } catch (const CLI::ParseError& e) {
        return usage(app, usage_message(app, e));
    } catch (const melovra::tools::UsageError& e) {
        return usage(app, e.what());
    } catch (const melovra::files::Interrupted& e) {
        error_line(fmt::format("melovra: stopped by {}\n", melovra::files::signal_name(e.signal)));
        return e.exit_status();
    } catch (const std::exception& e) {
        // As a filter ended by SIGPIPE, without a line, but with its
        // temporary files removed on the way out.
        if (standard_output_left(e)) return 128 + SIGPIPE;
        error_line(fmt::format("melovra: {}\n", melovra::platform::printable_utf8(e.what())));
        return 1;
    }
    return after_flushing_standard_output(exit_code);
}
