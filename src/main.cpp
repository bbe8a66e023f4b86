// MELOVRA!.EXE: the program on its virtual PC, with the host the settings
// choose. The exit status is the program's own exit code, or the host's
// (host/exit_status.h) with one line on stderr.
#include <fmt/core.h>

#include <cstdio>
#include <exception>

#include "files/stop_signals.h"
#include "host/capture/capture_error.h"
#include "host/exit_status.h"
#include "host/headless.h"
#include "host/settings.h"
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

}  // namespace

int main() {
    try {
        const auto settings = host::parse_settings(host::process_environment(), host::executable_directory());
        const auto outcome = run(settings);
        if (!outcome.message.empty()) fmt::print(stderr, "melovra: {}\n", outcome.message);
        return outcome.status;
    } catch (const host::SettingError& e) {
        fmt::print(stderr, "melovra: {}\n", e.what());
        return host::exit_status::bad_setting;
    } catch (const host::CaptureError& e) {
        fmt::print(stderr, "melovra: {}\n", e.what());
        return host::exit_status::capture_failed;
    } catch (const files::Interrupted& e) {
        // Stopped while opening a capture that is a pipe nobody reads yet.
        return e.exit_status();
    } catch (const std::exception& e) {
        fmt::print(stderr, "melovra: internal error: {}\n", e.what());
        return host::exit_status::internal_error;
    }
}
