#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop: the handler only notes the
// signal, and the work loop looks at the note between steps, finishes or
// abandons its files and exits with the signal's usual status (128 + N). The
// same signal again, a tenth of a second or more after the first, ends the
// process at once, as the person pressing Ctrl+C twice wants; sooner, it is
// the same request delivered twice (timeout(1) sends it to the process and
// then to its group). The first signal noted is the one acted on.
//
// Ending at once still leaves nothing behind that the work loop would have
// cleared away: the temporary files noted below are removed and the one
// function given to at_forced_end (a terminal's modes put back) is called,
// both from the handler, before the signal's default action ends the process.
//
// A signal the parent ignored stays ignored (`nohup`, a shell's background
// job without job control): nobody means it as a request to stop.
#include <string>

namespace melovra::files {

// Installs the handler for the three signals. Without SA_RESTART, so that a
// write or open blocked on a pipe returns with EINTR and the loop sees the note.
void catch_stop_signals();

// The signal that asked to stop, or 0.
int stop_signal();

// "SIGINT", for messages.
std::string signal_name(int signal);

// Thrown where a stop request is acted on.
struct Interrupted {
    int signal = 0;
    int exit_status() const { return 128 + signal; }
};

// Throws Interrupted when a stop has been asked for.
void throw_if_stopped();

// A temporary file's name, removed by a signal that ends the process at once
// while this lives; the rest of the time its owner removes or renames the
// file. The names are kept in a fixed table the handler reads without
// allocating; a name beyond its room (more than 64 files at once, or longer
// than PATH_MAX) is not noted, and is then only removed as every temporary
// file is.
class RemovedOnForcedEnd {
public:
    RemovedOnForcedEnd() = default;
    explicit RemovedOnForcedEnd(const std::string& path);
    RemovedOnForcedEnd(RemovedOnForcedEnd&& other) noexcept;
    RemovedOnForcedEnd& operator=(RemovedOnForcedEnd&& other) noexcept;
    RemovedOnForcedEnd(const RemovedOnForcedEnd&) = delete;
    RemovedOnForcedEnd& operator=(const RemovedOnForcedEnd&) = delete;
    ~RemovedOnForcedEnd();  // the name is forgotten, the file left alone

private:
    int slot_ = -1;
};

// `undo` is called by a signal that ends the process at once, after the
// temporary files are removed; nullptr for none. It must be
// async-signal-safe. One at a time: the last given holds.
void at_forced_end(void (*undo)());

}  // namespace melovra::files
