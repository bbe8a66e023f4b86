#include "files/stop_signals.h"

#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace melovra::files {

namespace {

// timeout(1)'s two sends of one request come microseconds apart; a person's
// second Ctrl-C far later than this.
constexpr int64_t same_request_ns = 100'000'000;

// Lock-free atomics, as a handler may run on any thread of the process.
std::atomic<int> noted_signal{0};
std::atomic<int64_t> noted_at_ns{0};

int64_t monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

extern "C" void note_signal(int signal) {
    const int64_t now = monotonic_ns();
    int64_t unset = 0;
    noted_at_ns.compare_exchange_strong(unset, now);
    int none = 0;
    if (noted_signal.compare_exchange_strong(none, signal)) return;
    if (none == signal && now - noted_at_ns.load() >= same_request_ns) {
        // Ends the process as if no handler were installed: the signal is
        // blocked in its handler and strikes when the handler returns.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int stop_signal() { return noted_signal.load(); }

std::string signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
    }
}

void throw_if_stopped() {
    if (const int signal = stop_signal()) throw Interrupted{signal};
}

}  // namespace melovra::files
