#include "host/entry.h"

#include <fmt/core.h>

#include <cstdio>
#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/file_name_table.h"
#include "files/standard_streams.h"
#include "files/stop_signals.h"
#include "host/capture/capture_error.h"
#include "host/capture/capture_targets.h"
#include "host/exit_status.h"
#include "platform/dos_files.h"
#include "platform/printable.h"

namespace melovra::host {

namespace {

// The program's own files: the executable the drive serves the tunes from,
// and the one running (the same file, unless it was started under another
// name or through a copy). The web build has no /proc: only the drive's.
std::vector<std::filesystem::path> program_files(const Settings& settings) {
    std::vector<std::filesystem::path> found;
    if (auto served = platform::DosFiles::served_file(settings.machine.drive, file_names[executable_slot]))
        found.push_back(std::move(*served));
    std::error_code ec;
    if (auto running = std::filesystem::read_symlink("/proc/self/exe", ec); !ec) found.push_back(std::move(running));
    return found;
}

// Lines name settings and files as the user gave them: shown so that no
// escape sequence among them reaches the terminal.
void say(std::string_view line) { files::error_line(fmt::format("melovra: {}\n", platform::printable_utf8(line))); }

}  // namespace

int run_entry(const Environment& env, const std::function<std::filesystem::path()>& drive,
              const std::function<Outcome(const Settings&)>& run, const std::function<bool()>& answered) {
    try {
        if (answered && answered()) return 0;
        const Settings settings = parse_settings(env, drive());
        refuse_clashing_captures(settings, program_files(settings));
        for (const std::string& note : settings.notes) say(note);
        const auto outcome = run(settings);
        if (!outcome.message.empty()) say(outcome.message);
        return outcome.status;
    } catch (const SettingError& e) {
        say(e.what());
        return exit_status::bad_setting;
    } catch (const CaptureError& e) {
        say(e.what());
        return exit_status::capture_failed;
    } catch (const files::Interrupted& e) {
        // Stopped while opening a capture that is a pipe nobody reads yet.
        return e.exit_status();
    } catch (const std::exception& e) {
        say(fmt::format("internal error: {}", e.what()));
        return exit_status::internal_error;
    }
}

}  // namespace melovra::host
