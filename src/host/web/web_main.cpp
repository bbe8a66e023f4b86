// The program in the page: melovra_main() runs it once on the host the
// settings choose, headless or the page's own, and returns the exit status
// the native program would give. The page puts the settings in the
// environment and the program's file on the drive (/disk) before it calls.
#include <emscripten.h>
#include <sys/stat.h>

#include "host/entry.h"
#include "host/headless.h"
#include "host/settings.h"
#include "host/web/web_host.h"
#include "shell/shell.h"

namespace {

using namespace melovra;

host::Outcome run(const host::Settings& settings) {
    if (settings.host == host::HostKind::headless) return host::run_headless(settings, shell::run_shell);
    return host::web::run_web(settings);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int melovra_main() {
    // Emscripten's libc starts with a umask of 777, which leaves every file
    // the run writes (the captures the page reads back) without permissions;
    // a process on Linux usually inherits 022.
    ::umask(022);
    return host::run_entry(host::process_environment(), [] { return std::filesystem::path("/disk"); }, run);
}
