#include "files/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace melovra::files {

namespace {

constexpr int internal_error = 70;  // as the hosts' exit_status::internal_error

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

void settle_standard_streams() {
    // In order: open() takes the lowest free number, which is then `fd`.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (is_open(fd)) continue;
        const int null = ::open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        if (null != fd) {
            // Nothing to say it on: stderr may be the one missing.
            if (is_open(STDERR_FILENO)) (void)!::write(STDERR_FILENO, "melovra: cannot open /dev/null\n", 31);
            std::_Exit(internal_error);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void error_line(std::string_view line) { (void)std::fwrite(line.data(), 1, line.size(), stderr); }

bool standard_output_reader_gone() {
    // A pipe's write end polls as an error once no reader is left.
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

}  // namespace melovra::files
