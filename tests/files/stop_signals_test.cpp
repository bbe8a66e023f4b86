#include "files/stop_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

using namespace melovra::files;

namespace {

struct Send {
    int signal;
    int after_ms;  // wait before sending
};

struct Case {
    const char* name;
    std::vector<Send> sends;
    int noted;   // what the work loop sees, 0: the process ended at once
    int killed;  // the signal that ended it at once
};

}  // namespace

// In a child process, as the handler is the process's: the signals are sent
// to itself, then it exits with the signal it noted.
TEST(StopSignals, ARepeatSoonIsTheSameRequestALaterOneEndsAtOnce) {
    const Case cases[] = {
        {"one signal is noted", {{SIGINT, 0}}, SIGINT, 0},
        {"twice at once, as timeout(1) sends it, is one request", {{SIGTERM, 0}, {SIGTERM, 0}}, SIGTERM, 0},
        {"the same again later ends it at once", {{SIGINT, 0}, {SIGINT, 150}}, 0, SIGINT},
        {"another kind is no repeat; the first is acted on", {{SIGHUP, 0}, {SIGINT, 150}}, SIGHUP, 0},
    };
    for (const Case& c : cases) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            catch_stop_signals();
            for (const Send& s : c.sends) {
                std::this_thread::sleep_for(std::chrono::milliseconds(s.after_ms));
                ::kill(::getpid(), s.signal);
            }
            ::_exit(stop_signal());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (c.killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.killed) << c.name << ": " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.noted) << c.name << ": " << status;
        }
    }
}
