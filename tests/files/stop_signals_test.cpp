#include "files/stop_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "files/output_file.h"
#include "files/output_set.h"
#include "support/files.h"
#include "support/temp_dir.h"

using namespace melovra::files;
using namespace melovra::test_support;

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
    int ignored_before = 0;  // by the parent, as nohup does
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
        {"a hang-up under nohup stays ignored", {{SIGHUP, 0}, {SIGHUP, 150}}, 0, 0, SIGHUP},
        {"an ignored signal is no request; another is", {{SIGINT, 0}, {SIGTERM, 10}}, SIGTERM, 0, SIGINT},
    };
    for (const Case& c : cases) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c.ignored_before) std::signal(c.ignored_before, SIG_IGN);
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

namespace {

int undo_report_fd = -1;
extern "C" void report_undo() { (void)!::write(undo_report_fd, "u", 1); }

}  // namespace

// The repeat that ends the process at once leaves no temporary file behind,
// neither one being written nor one of a set completed and waiting for the
// others, and calls what was given to undo (a terminal's modes).
TEST(StopSignals, AnEndAtOnceRemovesTheTemporaryFilesAndUndoes) {
    TempDir dir;
    write_text(dir / "stem-1", "old 1");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(report[0]);
        undo_report_fd = report[1];
        catch_stop_signals();
        at_forced_end(report_undo);
        OutputFile single(dir / "single");
        single.write(bytes_of("half"));
        OutputSet stems({dir / "stem-1", dir / "stem-2"}, {});
        OutputFile first = stems.take(0);
        first.write(bytes_of("new 1"));
        first.commit();
        OutputFile second = stems.take(1);
        second.write(bytes_of("half of 2"));
        ::kill(::getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::kill(::getpid(), SIGINT);
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    char undone = 0;
    EXPECT_EQ(::read(report[0], &undone, 1), 1);
    ::close(report[0]);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"stem-1"}));
    EXPECT_EQ(read_text(dir / "stem-1"), "old 1");
}
