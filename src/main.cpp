// MELOVRA!.EXE: the program on its virtual PC, with the host the settings
// choose. The exit status is the program's own exit code, or the host's
// (host/exit_status.h) with one line on stderr.
#include "host/entry.h"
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
    if (settings.host == host::HostKind::headless) return host::run_headless(settings, shell::run_shell);
#ifdef MELOVRA_HAVE_LIVE
    return host::live::run_live(settings, shell::run_shell);
#else
    return {host::exit_status::bad_setting, "this build has no live host: set MELOVRA_HOST=headless"};
#endif
}

}  // namespace

int main() { return host::run_entry(host::process_environment(), host::executable_directory, run); }
