/*
 * Turns the outcome of a run, or the exception that ended it, into a process exit status. The
 * nested call fixes the order: the drive is found, then the settings are parsed, then the run
 * starts, and a throw from one stage skips those after it.
 */
#include "host/entry.h"

#include <fmt/core.h>

#include <cstdio>
#include <exception>

#include "files/stop_signals.h"
#include "host/capture/capture_error.h"
#include "host/exit_status.h"

namespace melovra::host {

int run_entry(const Environment& env, const std::function<std::filesystem::path()>& drive,
              const std::function<Outcome(const Settings&)>& run, const std::function<bool()>& answered) {
    try {
        // The default is an empty function, which throws if called, so it is tested first.
        if (answered && answered()) return 0;
        const auto outcome = run(parse_settings(env, drive()));
        if (!outcome.message.empty()) fmt::print(stderr, "melovra: {}\n", outcome.message);
        return outcome.status;
    } catch (const SettingError& e) {
        fmt::print(stderr, "melovra: {}\n", e.what());
        return exit_status::bad_setting;
    } catch (const CaptureError& e) {
        fmt::print(stderr, "melovra: {}\n", e.what());
        return exit_status::capture_failed;
    } catch (const files::Interrupted& e) {
        // Stopped while opening a capture that is a pipe nobody reads yet.
        return e.exit_status();
    } catch (const std::exception& e) {
        fmt::print(stderr, "melovra: internal error: {}\n", e.what());
        return exit_status::internal_error;
    }
}

}  // namespace melovra::host
