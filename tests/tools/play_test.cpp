// melovra play as a user meets it, with SDL's disk audio driver standing in
// for the sound card (it writes what the device was given to a file): under
// a pseudo-terminal the status line and the keys; the bytes the device got
// against `render --raw`; the terminal's modes after q, SIGTERM, SIGQUIT and
// SIGABRT; under a job-control shell stopped, continued, in the background
// and hung up; off a terminal one line per file, an unplayable one skipped;
// without a device one line and exit 1.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "import/mod_writer.h"
#include "output/tunes.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::read_bytes;
using test_support::run_tool;

namespace {

// The tool (or a shell that runs it) on a pseudo-terminal of its own, as
// the session leader with the terminal as its controlling one: what it
// printed there, keys typed at chosen moments, its exit status, and the
// terminal's modes.
class PtyRun {
public:
    // `columns` 0: a terminal that does not tell its size (COLUMNS says 200).
    PtyRun(const std::vector<std::string>& args, const std::string& device_file, unsigned short columns = 0,
           const std::string& program = MELOVRA_TOOL_PATH) {
        winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, columns ? &size : nullptr) != 0) throw std::runtime_error("openpty failed");
        tcgetattr(slave_, &before_);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            login_tty(slave_);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", device_file.c_str(), 1);
            setenv("COLUMNS", "200", 1);
            const rlimit no_core{0, 0};  // SIGQUIT and SIGABRT leave no core behind
            setrlimit(RLIMIT_CORE, &no_core);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~PtyRun() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        close(slave_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Collects what the tool prints for `seconds`.
    void wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) output_.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    // Collects what the tool prints until `text` shows after `from`, for at
    // most 20 s; whether it did.
    bool wait_for(const std::string& text, size_t from = 0) {
        for (int i = 0; i < 200 && output_.find(text, from) == std::string::npos; ++i) wait(0.1);
        return output_.find(text, from) != std::string::npos;
    }
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    void signal(int number) { kill(pid_, number); }
    // The terminal's new size; the kernel tells the foreground with SIGWINCH.
    void resize(unsigned short columns) {
        const winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // The terminal's other side goes: the kernel hangs the terminal up, and
    // sends SIGHUP to the session leader alone.
    void hang_up() {
        close(master_);
        master_ = -1;
    }
    // The exit status (minus the signal that ended it), after at most a few seconds.
    int finish() {
        for (int i = 0; i < 250; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                waited_ = true;
                wait(0.05);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            wait(0.02);
        }
        return -2;  // still running
    }
    const std::string& output() const { return output_; }
    // The terminal's modes now are the ones it had before the run.
    bool modes_restored() const {
        termios after{};
        tcgetattr(slave_, &after);
        return after.c_iflag == before_.c_iflag && after.c_oflag == before_.c_oflag &&
               after.c_lflag == before_.c_lflag && after.c_cc[VMIN] == before_.c_cc[VMIN] &&
               after.c_cc[VTIME] == before_.c_cc[VTIME];
    }

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
    termios before_{};
    std::string output_;
};

// The row numbers the status lines showed, in order.
std::vector<int> rows_shown(const std::string& output) {
    std::vector<int> rows;
    const std::regex row(R"(row (\d\d))");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), row); it != std::sregex_iterator(); ++it) {
        rows.push_back(std::stoi((*it)[1]));
    }
    return rows;
}

// The status lines drawn after `from`: each redraw's text, up to the next
// redraw or line end.
std::vector<std::string> drawn_lines(const std::string& output, size_t from = 0) {
    const std::string redraw = "\r\x1b[K";
    std::vector<std::string> lines;
    for (size_t at = output.find(redraw, from); at != std::string::npos; at = output.find(redraw, at + 1)) {
        const size_t start = at + redraw.size();
        const size_t end = std::min(output.find_first_of("\r\n", start), output.size());
        lines.push_back(output.substr(start, end - start));
    }
    return lines;
}

// Characters of UTF-8 text: its continuation bytes are 10xxxxxx.
size_t characters(const std::string& s) {
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

class PlayTool : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    test_support::TempDir dir_;
    std::string tune_ = dir_.write("BUSY.QSX", test::busy_tune(4)).string();
    std::string module_ = [this] {
        ModSpec m;
        m.title = "square module";
        m.channels = 4;
        m.orders = {0, 0};
        m.add_pattern();
        m.samples[0].name = "square";
        for (int i = 0; i < 64; ++i) m.samples[0].data.push_back(static_cast<int8_t>(i < 32 ? 100 : -100));
        m.samples[0].loop_length_words = 32;
        m.patterns[0][0] = ModCell{.period = 428, .sample = 1};
        return dir_.write("square.mod", write_mod(m)).string();
    }();
};

}  // namespace

TEST_F(PlayTool, OnATerminalShowsWhatIsHeardAndTheDeviceGetsTheRenderedBytes) {
    const std::string device = path("device.raw");
    {
        PtyRun run({"play", tune_}, device);
        run.wait(2.0);
        run.type("q");
        EXPECT_EQ(run.finish(), 0) << run.output();
        EXPECT_TRUE(run.modes_restored());
        const std::vector<int> rows = rows_shown(run.output());
        EXPECT_GE(std::set<int>(rows.begin(), rows.end()).size(), 4u) << run.output();  // the rows move on
        EXPECT_NE(run.output().find("\"busy\""), std::string::npos) << run.output();
        EXPECT_NE(run.output().find("ord 00/03"), std::string::npos) << run.output();
        EXPECT_NE(run.output().find("█"), std::string::npos) << run.output();  // a meter at full level
    }
    // What the device got is what render writes, from its first sound on.
    // (SDL's disk driver may write a buffer of silence while the device,
    // which opens paused, waits for its first bytes, and writes silence
    // after q until it is closed: leading silence is skipped on both sides,
    // trailing silence on the device's.)
    const std::vector<uint8_t> device_bytes = read_bytes(device);
    ASSERT_EQ(run_tool({"render", tune_, "--seconds", "30", "--raw", "-o", path("render.raw")}).exit_code, 0);
    const std::vector<uint8_t> render_bytes = read_bytes(path("render.raw"));
    const auto sound = [](const std::vector<uint8_t>& b) { return std::find_if(b.begin(), b.end(), [](uint8_t x) { return x != 0x80; }); };
    std::vector<uint8_t> got(sound(device_bytes), device_bytes.end());
    const std::vector<uint8_t> rendered(sound(render_bytes), render_bytes.end());
    // After q the device plays silence until it is closed.
    while (!got.empty() && got.back() == 0x80) got.pop_back();
    EXPECT_LE(device_bytes.size() - got.size(), render_bytes.size() - rendered.size() + 4096) << "more than a buffer of silence first";
    ASSERT_GT(got.size(), 22727u * 2) << "at least a second of sound";
    ASSERT_GE(rendered.size(), got.size());
    const auto differ = std::mismatch(got.begin(), got.end(), rendered.begin());
    EXPECT_EQ(differ.first, got.end()) << "the device's bytes differ from byte " << (differ.first - got.begin()) << " of the sound";
}

TEST_F(PlayTool, KeysMoveToTheNextFileAndTheNextOrderPosition) {
    PtyRun run({"play", module_, tune_}, path("device.raw"));
    run.wait(1.0);
    EXPECT_NE(run.output().find("imported \"square module\""), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("square.mod"), std::string::npos) << run.output();
    run.type("n");
    run.wait(1.0);
    const size_t busy = run.output().find("BUSY.QSX");
    EXPECT_NE(busy, std::string::npos) << run.output();
    run.type("\x1b[C");  // right: the next order position
    run.wait(1.0);
    EXPECT_NE(run.output().find("ord 01/03", busy), std::string::npos) << run.output();
    run.type(" ");
    run.wait(0.3);
    EXPECT_NE(run.output().find("[paused]"), std::string::npos);
    run.type("\x1b");  // Esc
    EXPECT_EQ(run.finish(), 0) << run.output();
    EXPECT_TRUE(run.modes_restored());
}

// Each refresh redraws the one line: wider than the terminal it would wrap
// and scroll. The terminal's own width counts, not an exported COLUMNS, and a
// long title gives way before the meters do.
TEST_F(PlayTool, TheStatusLineFitsTheTerminalWithItsMeters) {
    PtyRun run({"play", module_}, path("device.raw"), 72);
    run.wait(1.0);
    run.type("q");
    EXPECT_EQ(run.finish(), 0) << run.output();
    const std::string& out = run.output();
    size_t lines = 0;
    for (const std::string& line : drawn_lines(out)) {
        if (line.rfind("square.mod ", 0) != 0) continue;  // the line cleared as the file starts, its import summary
        EXPECT_LE(characters(line), 71u) << line;
        const size_t tempo = line.find("tmp 125 ");
        ASSERT_NE(tempo, std::string::npos) << line;
        EXPECT_EQ(characters(line.substr(tempo + 8)), 4u) << "a meter for each of the 4 channels: " << line;
        ++lines;
    }
    EXPECT_GE(lines, 5u) << out;
}

TEST_F(PlayTool, SigtermRestoresTheTerminal) {
    PtyRun run({"play", "--loop", tune_}, path("device.raw"));
    run.wait(1.0);
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 128 + SIGTERM) << run.output();
    EXPECT_TRUE(run.modes_restored());
}

// At any width: a line wider than the terminal would wrap, and every
// redraw would scroll. Too narrow for the file's name, the line is empty.
TEST_F(PlayTool, TheStatusLineNeverWrapsAtAnyWidth) {
    struct Case {
        unsigned short columns;
        bool shows_something;
    };
    for (const Case c : {Case{20, true}, Case{15, true}, Case{11, true}, Case{10, false}, Case{2, false}}) {
        PtyRun run({"play", "--loop", tune_}, path("device.raw"), c.columns);
        run.wait(1.0);
        run.type("q");
        EXPECT_EQ(run.finish(), 0) << run.output();
        size_t shown = 0;
        for (const std::string& line : drawn_lines(run.output())) {
            EXPECT_LT(characters(line), c.columns) << c.columns << " columns: " << line;
            shown += line.empty() ? 0 : 1;
        }
        EXPECT_EQ(shown > 0, c.shows_something) << c.columns << " columns: " << run.output();
    }
}

TEST_F(PlayTool, TheStatusLineFollowsAResize) {
    PtyRun run({"play", "--loop", tune_}, path("device.raw"), 72);
    ASSERT_TRUE(run.wait_for("ord 00/03")) << run.output();
    run.resize(15);
    run.wait(0.3);  // what was drawn before the resize has been read
    const size_t resized = run.output().size();
    run.wait(0.5);
    run.type("q");
    EXPECT_EQ(run.finish(), 0) << run.output();
    const std::vector<std::string> lines = drawn_lines(run.output(), resized);
    EXPECT_FALSE(lines.empty()) << run.output();
    for (const std::string& line : lines) EXPECT_LT(characters(line), 15u) << line;
}

// A file's name is outside input: its escape sequences must not reach the
// terminal as such.
TEST_F(PlayTool, TheStatusLineShowsAFileNameAsText) {
    const std::string named = dir_.write("x\x1b]0;owned\x07y.QSX", test::busy_tune(4)).string();
    PtyRun run({"play", "--loop", named}, path("device.raw"));
    EXPECT_TRUE(run.wait_for("x?]0;owned?y.QSX \"busy\"")) << run.output();
    run.type("q");
    EXPECT_EQ(run.finish(), 0) << run.output();
    EXPECT_EQ(run.output().find("\x1b]"), std::string::npos) << run.output();
}

// F1 and Alt+n are sequences, not Esc and a letter; the keys of one burst
// are all acted on, those after the one that ends a file by the next file.
TEST_F(PlayTool, EscapeSequencesAreNoEscAndEveryKeyOfABurstCounts) {
    const std::string other = dir_.write("OTHER.QSX", test::busy_tune(4)).string();
    PtyRun run({"play", tune_, module_, other}, path("device.raw"));
    ASSERT_TRUE(run.wait_for("BUSY.QSX \"busy\"")) << run.output();
    run.type("\x1bOP\x1b[11~\x1bn--");  // F1 twice, Alt+n, softer twice
    EXPECT_TRUE(run.wait_for("BUSY.QSX \"busy\" 0:0")) << run.output();
    EXPECT_TRUE(run.wait_for("vol 80%")) << run.output();
    EXPECT_EQ(run.output().find("square"), std::string::npos) << "Alt+n is not n: " << run.output();
    run.type("nn");
    EXPECT_TRUE(run.wait_for("OTHER.QSX \"busy\"")) << run.output();
    run.type("q");
    EXPECT_EQ(run.finish(), 0) << run.output();
    EXPECT_TRUE(run.modes_restored());
}

TEST_F(PlayTool, SigquitAndSigabrtLeaveTheTerminalAsFound) {
    for (const int signal : {SIGQUIT, SIGABRT}) {
        PtyRun run({"play", "--loop", tune_}, path("device.raw"));
        ASSERT_TRUE(run.wait_for("ord 00/03")) << run.output();
        run.signal(signal);
        EXPECT_EQ(run.finish(), -signal) << strsignal(signal) << ": " << run.output();
        EXPECT_TRUE(run.modes_restored()) << strsignal(signal);
    }
}

// The player leads the terminal's session, so the hang-up comes to it as
// SIGHUP; its last line then finds no terminal to go to, and must not turn
// the status into a crash.
TEST_F(PlayTool, ASighupEndsItWithTheStatusOfAHangUp) {
    PtyRun run({"play", "--loop", tune_}, path("device.raw"));
    ASSERT_TRUE(run.wait_for("ord 00/03")) << run.output();
    run.hang_up();
    EXPECT_EQ(run.finish(), 128 + SIGHUP);
}

// A job-control shell (bash with -m, as an interactive one has it) on the
// pseudo-terminal runs the tool as a job: $1 is the tool, $2 a tune.
class PlayJob : public PlayTool {
protected:
    std::unique_ptr<PtyRun> shell(const std::string& script, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"-c", "set -m; " + script, "bash", MELOVRA_TOOL_PATH, tune_};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<PtyRun>(args, path("device.raw"), 0, "/bin/bash");
    }
};

// In the background it plays without keys or a status line and is never
// stopped by touching the terminal; brought to the foreground it takes it.
TEST_F(PlayJob, InTheBackgroundItPlaysOnWithoutTheTerminal) {
    struct Case {
        const char* what;
        std::string script;
        std::string keys;  // typed once the status line shows; none: it shows none
        std::string ended;
    };
    const Case cases[] = {
        {"started with &, it plays to its end", R"("$1" play --seconds 1 "$2" & wait $!; echo "ended $?")", "",
         "ended 0"},
        {"the first SIGTERM ends it", R"("$1" play --loop "$2" & sleep 0.5; kill -TERM $!; wait $!; echo "ended $?")",
         "", "ended 143"},
        {"fg gives it the terminal and its keys", R"("$1" play --loop "$2" & sleep 0.5; fg; echo "ended $?")", "q",
         "ended 0"},
    };
    for (const Case& c : cases) {
        const auto run = shell(c.script);
        if (!c.keys.empty()) {
            EXPECT_TRUE(run->wait_for("ord 00/03")) << c.what << ": " << run->output();
            run->type(c.keys);
        }
        EXPECT_TRUE(run->wait_for(c.ended + "\r\n")) << c.what << ": " << run->output();
        EXPECT_EQ(run->finish(), 0) << c.what << ": " << run->output();
        if (c.keys.empty()) {
            EXPECT_EQ(run->output().find("ord 00/03"), std::string::npos) << c.what << ": " << run->output();
        }
        EXPECT_TRUE(run->modes_restored()) << c.what;
    }
}

// Ctrl+Z gives the terminal its modes back before the player stops; fg sets
// them again: the line is drawn again, the sound goes on and keys work.
TEST_F(PlayJob, CtrlZAndFgGiveTheTerminalBackAndTakeItAgain) {
    const auto run = shell(R"("$1" play --loop "$2"; echo "stopped $?"; read -r line; fg; echo "ended $?")");
    ASSERT_TRUE(run->wait_for("ord 00/03")) << run->output();
    run->type("\x1a");                                           // Ctrl+Z
    ASSERT_TRUE(run->wait_for("stopped 148")) << run->output();  // 128 + SIGTSTP
    EXPECT_TRUE(run->modes_restored()) << "while it is stopped";
    const size_t stopped = run->output().size();
    run->type("\n");  // the shell's read goes on to fg
    EXPECT_TRUE(run->wait_for("\r\x1b[KBUSY.QSX", stopped)) << run->output();
    run->type("-");
    EXPECT_TRUE(run->wait_for("vol 90%", stopped)) << run->output();
    run->wait(1.0);
    const std::vector<int> rows = rows_shown(run->output().substr(stopped));
    EXPECT_GE(std::set<int>(rows.begin(), rows.end()).size(), 3u) << run->output();  // the rows move on
    run->type("q");
    EXPECT_TRUE(run->wait_for("ended 0\r\n", stopped)) << run->output();
    EXPECT_EQ(run->finish(), 0) << run->output();
    EXPECT_TRUE(run->modes_restored()) << "after q";
}

// The terminal hangs up while the shell that had it ignores SIGHUP and so
// does not pass it on: the end of input ends the player as a hang-up.
TEST_F(PlayJob, AHangUpWithoutSighupEndsIt) {
    const std::string ended = path("ended");
    const auto run = shell(R"(trap "" HUP; "$1" play --seconds 30 "$2"; echo "ended $?" >"$3")", {ended});
    ASSERT_TRUE(run->wait_for("ord 00/03")) << run->output();
    run->hang_up();
    EXPECT_EQ(run->finish(), 0);
    EXPECT_EQ(test_support::read_text(ended), "ended 129\n");  // 128 + SIGHUP
}

TEST_F(PlayTool, OffATerminalOneLinePerFileAndWithoutADeviceOneLine) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path("device.raw").c_str(), 1);
    const auto played = run_tool({"play", "--seconds", "0.3", tune_, module_});
    EXPECT_EQ(played.exit_code, 0) << played.err;
    EXPECT_EQ(played.out, tune_ + ": \"busy\", 0:00\n" + module_ + ": \"square module\", 0:00\n");

    // A file that cannot be played is named and skipped; the others play, and the status says so.
    const auto skipped = run_tool({"play", "--seconds", "0.3", tune_, path("missing.QSX"), module_});
    EXPECT_EQ(skipped.exit_code, 1) << skipped.err;
    EXPECT_EQ(skipped.out, played.out);
    EXPECT_NE(skipped.err.find("melovra: " + path("missing.QSX") + ": no such file\n"), std::string::npos) << skipped.err;

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto none = run_tool({"play", tune_});
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 1) << none.err;
    EXPECT_NE(none.err.find("no audio device"), std::string::npos) << none.err;
}
