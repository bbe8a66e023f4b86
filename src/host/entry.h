#pragma once
// The program's entry on every build: the settings read, the run on the host
// they choose, and the process exit status, with one line on stderr when there
// is something to say (host/exit_status.h).
#include <filesystem>
#include <functional>

#include "host/run.h"
#include "host/settings.h"

namespace melovra::host {

// `answered` comes first: true when it has answered the command line itself
// (--help), and the program does not start; it may throw SettingError. Then
// `drive` finds the directory served as the DOS drive (it may throw
// SettingError too), and `run` runs the program on the host the settings
// choose.
int run_entry(const Environment& env, const std::function<std::filesystem::path()>& drive,
              const std::function<Outcome(const Settings&)>& run, const std::function<bool()>& answered = {});

}  // namespace melovra::host
