#include "terminal/session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "files/stop_signals.h"
#include "terminal/columns.h"

namespace melovra::terminal {

namespace {

// What the signal handlers share with the session. Lock-free atomics, as a
// handler may run on any thread (the sound device's included). `found_modes`
// is written before `modes_set` is first set, and not again while a session
// lasts.
termios found_modes{};
bool modes_found = false;
std::atomic<bool> modes_set{false};  // our modes are on standard input's terminal
std::atomic<bool> continued{false}, resized{false};
std::atomic<bool> session_open{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// At this width or less a line would show little more than the start of a
// file's name: it shows nothing.
constexpr size_t narrowest = 10;

// Async-signal-safe. A terminal that is not the controlling one (ENOTTY:
// the process has none) knows no process groups: the process may touch it.
bool in_foreground(int fd) {
    const int saved_errno = errno;
    const pid_t group = ::tcgetpgrp(fd);
    const bool foreground = group == ::getpgrp() || (group < 0 && errno == ENOTTY);
    errno = saved_errno;
    return foreground;
}

// Async-signal-safe: the modes as found, while the terminal is ours to set.
void give_back_modes() {
    if (modes_set.exchange(false) && in_foreground(STDIN_FILENO)) ::tcsetattr(STDIN_FILENO, TCSANOW, &found_modes);
}

void set_default(int signal, struct sigaction* was) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, was);
}

// Ctrl+Z: the modes back, then the stop the default action makes (the
// shell reports "Stopped" as for any job); on SIGCONT the handler goes on
// here and takes the signal again.
extern "C" void on_stop(int) {
    const int saved_errno = errno;
    give_back_modes();
    struct sigaction ours {};
    set_default(SIGTSTP, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
    continued = true;
    errno = saved_errno;
}

// SIGQUIT, SIGABRT: the modes back, then the end (and core) the default
// action makes, once the handler returns and the signal is unblocked.
extern "C" void on_end(int signal) {
    give_back_modes();
    set_default(signal, nullptr);
    ::raise(signal);
}

extern "C" void on_continue(int) { continued = true; }
extern "C" void on_resize(int) { resized = true; }

struct Handler {
    int signal;
    void (*handler)(int);
};
constexpr std::array<Handler, 5> handlers{
    {{SIGTSTP, on_stop}, {SIGCONT, on_continue}, {SIGWINCH, on_resize}, {SIGQUIT, on_end}, {SIGABRT, on_end}}};
std::array<struct sigaction, handlers.size()> dispositions_before{};

// A signal the parent had ignored stays ignored (a shell without job control
// runs background commands with SIGQUIT ignored, say).
void install_handlers() {
    for (size_t i = 0; i < handlers.size(); ++i) {
        ::sigaction(handlers[i].signal, nullptr, &dispositions_before[i]);
        if (dispositions_before[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = handlers[i].handler;
        sigemptyset(&action.sa_mask);
        // Writes of the status line go on through the notes of a resize or a
        // continue; the loop's poll() returns at once all the same.
        action.sa_flags = SA_RESTART;
        ::sigaction(handlers[i].signal, &action, nullptr);
    }
}

void restore_handlers() {
    for (size_t i = 0; i < handlers.size(); ++i) ::sigaction(handlers[i].signal, &dispositions_before[i], nullptr);
}

void print(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

Session::Session()
    : keys_tty_(::isatty(STDIN_FILENO) != 0),
      status_tty_(::isatty(STDOUT_FILENO) != 0),
      handling_(keys_tty_ || status_tty_) {
    if (!handling_) return;
    if (session_open.exchange(true))
        throw std::logic_error("a second terminal session");  // the signals are the process's
    install_handlers();
    // A second Ctrl+C ends the process from its handler, past this session's
    // end: the modes go back there too.
    files::at_forced_end(give_back_modes);
    follow_job_control();
}

Session::~Session() {
    if (!handling_) return;
    if (line_drawn_ && in_foreground(STDOUT_FILENO)) print("\n");  // the last status line stays in sight
    give_back_modes();
    files::at_forced_end(nullptr);
    restore_handlers();
    modes_found = false;
    continued = false;
    resized = false;
    session_open = false;
}

void Session::wait(std::chrono::milliseconds timeout) {
    follow_job_control();
    read_keys(timeout);
}

std::optional<Key> Session::next_key() {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

// Takes the terminal when the process is in the foreground without its
// modes on it (at the start, after fg or a continue: the shell sets its own
// modes when a job stops), and draws the line again after a continue or a
// resize.
void Session::follow_job_control() {
    const bool was_stopped = continued.exchange(false);
    const bool new_width = resized.exchange(false);
    if (keys_tty_ && !hung_up_) {
        errno = 0;
        if (::tcgetpgrp(STDIN_FILENO) < 0 && errno == EIO) hung_up_ = true;
        keys_in_foreground_ = !hung_up_ && in_foreground(STDIN_FILENO);
        if (keys_in_foreground_ && (!modes_set || was_stopped)) take_modes();
    }
    if (was_stopped) line_drawn_ = false;  // the shell wrote its lines after ours
    if ((was_stopped || new_width) && !status_.empty()) draw_status();
}

void Session::take_modes() {
    if (!modes_found) {
        if (::tcgetattr(STDIN_FILENO, &found_modes) != 0) {
            keys_tty_ = false;
            return;
        }
        modes_found = true;
    }
    termios ours = found_modes;
    // No line buffering, no echo, a read returns with what has come; the
    // keyboard's signals (Ctrl+C, Ctrl+Z, Ctrl+\) stay on. Ctrl+S no longer
    // holds the output, which would hold the player and then its sound.
    ours.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ours.c_iflag &= ~static_cast<tcflag_t>(IXON);
    ours.c_cc[VMIN] = 1;
    ours.c_cc[VTIME] = 0;
    modes_set = true;  // from here on a stop gives the found modes back
    ::tcsetattr(STDIN_FILENO, TCSANOW, &ours);
}

// poll() first, so the read never blocks: it comes only when bytes, an end
// of input or an error are there.
void Session::read_keys(std::chrono::milliseconds timeout) {
    std::string bytes;
    if (keys_tty_ && keys_in_foreground_ && modes_set && !hung_up_) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, static_cast<int>(timeout.count())) > 0) {
            std::array<char, 256> buffer{};
            const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (n > 0)
                bytes.assign(buffer.data(), static_cast<size_t>(n));
            else if (n == 0 || errno == EIO || (input.revents & POLLNVAL))
                hung_up_ = true;
        }
    } else {
        ::poll(nullptr, 0, static_cast<int>(timeout.count()));
    }
    for (const Key key : parser_.feed(bytes, Clock::now())) keys_.push_back(key);
}

size_t Session::status_columns() const {
    long width = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        width = size.ws_col;
    } else if (const char* columns = std::getenv("COLUMNS")) {
        width = std::strtol(columns, nullptr, 10);  // a terminal that does not tell its size
    }
    if (width <= 0 || width > 10'000) width = 80;
    return static_cast<size_t>(width) > narrowest ? static_cast<size_t>(width) - 1 : 0;
}

void Session::show_status(const std::string& line) {
    status_ = line;
    draw_status();
}

void Session::draw_status() {
    if (!status_tty_ || !in_foreground(STDOUT_FILENO)) return;
    print(("\r\x1b[K" + cut_to(status_, status_columns())).c_str());
    line_drawn_ = true;
}

void Session::clear_status() {
    status_.clear();
    if (!line_drawn_ || !in_foreground(STDOUT_FILENO)) return;
    print("\r\x1b[K");
    line_drawn_ = false;
}

}  // namespace melovra::terminal
