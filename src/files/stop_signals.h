#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop: the handler only notes the
// signal, and the work loop looks at the note between steps, finishes or
// abandons its files and exits with the signal's usual status (128 + N). The
// same signal again, a tenth of a second or more after the first, ends the
// process at once as if no handler were installed; sooner, it is the same
// request delivered twice (timeout(1) sends it to the process and then to its
// group). The first signal noted is the one acted on.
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

}  // namespace melovra::files
