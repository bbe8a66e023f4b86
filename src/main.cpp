// MELOVRA!.EXE: the program on its virtual PC, with the host the settings
// choose. The exit status is the program's own exit code, or the host's
// (host/exit_status.h) with one line on stderr. It takes no arguments but
// --version and --help, which print and exit instead of starting it.
#include <fmt/core.h>

#include <string_view>

#include "files/standard_streams.h"
#include "files/stop_signals.h"
#include "host/entry.h"
#include "host/exit_status.h"
#include "host/headless.h"
#include "host/settings.h"
#include "host/settings_table.h"
#include "host/version.h"
#include "shell/shell.h"
#ifdef MELOVRA_HAVE_LIVE
#include "host/live/live_host.h"
#endif

namespace {

using namespace melovra;

host::Outcome run(const host::Settings& settings) {
    if (settings.host == host::HostKind::headless) {
        files::catch_stop_signals();
        return host::run_headless(settings, shell::run_shell);
    }
#ifdef MELOVRA_HAVE_LIVE
    return host::live::run_live(settings, shell::run_shell);
#else
    return {host::exit_status::bad_setting, "this build has no live host: set MELOVRA_HOST=headless"};
#endif
}

// --version, --help: printed, and true; any other argument ends the run as
// a bad setting does, before it starts.
bool answer_arguments(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string_view arg = argv[1];
    const bool version = arg == "--version" || arg == "-V", help = arg == "--help" || arg == "-h";
    if (argc > 2 || (!version && !help))
        throw host::SettingError(fmt::format("unknown argument '{}': the program takes only --help or --version; its settings are environment variables",
                                             argv[version || help ? 2 : 1]));
    fmt::print("MELOVRA!.EXE {}\n", version_text());
    if (help)
        fmt::print("\nThe music disk: F1 to F6 play the tunes, F7, F8 and F10 show the pictures, Esc goes back and quits.\n"
                   "It takes no arguments; these environment variables are its settings, read once at start\n"
                   "(an empty one counts as unset; a bad value stops it with status 64):\n\n{}",
                   host::settings_help());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    files::settle_standard_streams();
    return host::run_entry(host::process_environment(), host::executable_directory, run,
                           [&] { return answer_arguments(argc, argv); });
}
