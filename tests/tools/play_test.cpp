// melovra play as a user meets it, with SDL's disk audio driver standing in
// for the sound card (it writes what the device was given to a file): under
// a pseudo-terminal the status line and the keys; the bytes the device got
// against `render --raw`; the terminal's modes after q and after SIGTERM;
// off a terminal one line per file, an unplayable one skipped; without a
// device one line and exit 1.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// The tool on a pseudo-terminal of its own: what it printed there, keys
// typed at chosen moments, its exit status, and the terminal's modes after.
class PtyRun {
public:
    // `columns` 0: a terminal that does not tell its size (COLUMNS says 200).
    PtyRun(const std::vector<std::string>& args, const std::string& device_file, unsigned short columns = 0) {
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
            std::vector<char*> argv;
            static std::string tool = MELOVRA_TOOL_PATH;
            argv.push_back(tool.data());
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
    }
    ~PtyRun() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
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
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    void signal(int number) { kill(pid_, number); }
    // The exit status, after at most a few seconds.
    int finish() {
        for (int i = 0; i < 250; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                waited_ = true;
                wait(0.05);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            wait(0.02);
        }
        return -2;  // still running
    }
    const std::string& output() const { return output_; }
    bool modes_restored() const {
        termios after{};
        tcgetattr(slave_, &after);
        return after.c_lflag == before_.c_lflag && after.c_cc[VMIN] == before_.c_cc[VMIN];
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
    const std::string redraw = "\r\x1b[K";
    const auto characters = [](const std::string& s) {  // UTF-8 continuation bytes are 10xxxxxx
        return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    size_t lines = 0;
    for (size_t at = out.find(redraw); at != std::string::npos; at = out.find(redraw, at + 1)) {
        const size_t end = std::min(out.find_first_of("\r\n", at + redraw.size()), out.size());
        const std::string line = out.substr(at + redraw.size(), end - at - redraw.size());
        if (line.rfind("square.mod ", 0) != 0) continue;  // the line cleared as the file starts, its import summary
        EXPECT_LE(characters(line), 71) << line;
        const size_t tempo = line.find("tmp 125 ");
        ASSERT_NE(tempo, std::string::npos) << line;
        EXPECT_EQ(characters(line.substr(tempo + 8)), 4) << "a meter for each of the 4 channels: " << line;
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
