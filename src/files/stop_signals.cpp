#include "files/stop_signals.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

namespace melovra::files {

namespace {

// timeout(1)'s two sends of one request come microseconds apart; a person's
// second Ctrl-C far later than this.
constexpr int64_t same_request_ns = 100'000'000;

// Lock-free atomics, as a handler may run on any thread of the process.
std::atomic<int> noted_signal{0};
std::atomic<int64_t> noted_at_ns{0};
std::atomic<void (*)()> undo_at_forced_end{nullptr};

// The temporary files' names. A slot goes free -> filling -> noted; the
// handler takes a noted one to removing and leaves it so, as the process
// ends; its owner takes a noted one back to free.
enum Slot : int { free_slot, filling, noted, removing };
constexpr size_t slot_count = 64;
std::array<std::atomic<int>, slot_count> slot_states{};
std::array<std::array<char, PATH_MAX>, slot_count> slot_names{};

int64_t monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Async-signal-safe: unlink only, on names written before they were noted.
void remove_noted_files() {
    for (size_t i = 0; i < slot_count; ++i) {
        int expected = noted;
        if (slot_states[i].compare_exchange_strong(expected, removing)) ::unlink(slot_names[i].data());
    }
}

[[noreturn]] void end_at_once(int signal) {
    remove_noted_files();
    if (const auto undo = undo_at_forced_end.load()) undo();
    // As if no handler were installed: the signal, unblocked, strikes at once.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached
}

extern "C" void note_signal(int signal) {
    const int64_t now = monotonic_ns();
    int64_t unset = 0;
    noted_at_ns.compare_exchange_strong(unset, now);
    int none = 0;
    if (noted_signal.compare_exchange_strong(none, signal)) return;
    if (none == signal && now - noted_at_ns.load() >= same_request_ns) end_at_once(signal);
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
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

RemovedOnForcedEnd::RemovedOnForcedEnd(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (size_t i = 0; i < slot_count; ++i) {
        int expected = free_slot;
        if (!slot_states[i].compare_exchange_strong(expected, filling)) continue;
        std::memcpy(slot_names[i].data(), path.c_str(), path.size() + 1);
        slot_states[i].store(noted);
        slot_ = static_cast<int>(i);
        return;
    }
}

RemovedOnForcedEnd::RemovedOnForcedEnd(RemovedOnForcedEnd&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

RemovedOnForcedEnd& RemovedOnForcedEnd::operator=(RemovedOnForcedEnd&& other) noexcept {
    if (this != &other) {
        RemovedOnForcedEnd gone(std::move(*this));
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

RemovedOnForcedEnd::~RemovedOnForcedEnd() {
    if (slot_ < 0) return;
    // Left as it is when the handler has taken it: the process is ending.
    int expected = noted;
    slot_states[static_cast<size_t>(slot_)].compare_exchange_strong(expected, free_slot);
}

void at_forced_end(void (*undo)()) { undo_at_forced_end.store(undo); }

}  // namespace melovra::files
