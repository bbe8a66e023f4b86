// MELOVRA!.EXE as a user starts it: the build's own executable with its
// packed tunes, run headless from the environment, its exit status and what it
// wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/little_endian.h"
#include "support/run_program.h"
#include "support/run_tool.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

namespace melovra::shell_test {
namespace {

namespace fs = std::filesystem;
using test_support::run_program;
using test_support::shell_quoted;
using test_support::TempDir;
using test_support::ToolRun;

const fs::path& program = test_support::built_program;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole tour: title, the three pictures and back, then F2..F6 and F1
// again, Esc to quit. Frames: the title is revealed by 101, each picture
// switch takes 200.
constexpr uint64_t first_tune_switch = 950;
const std::string tour = "Space +110 F7 +210 F8 +210 F10 +210 Esc +210 F2 +3 F3 +3 F4 +3 F5 +3 F6 +3 F1 +10 Esc";

constexpr size_t wav_header = 44;
constexpr size_t half_bytes = 0x3800;  // a half of the DMA buffer in stereo
constexpr double bytes_per_second = 22727.0 * 2;

TEST(Program, TourOfEveryTuneAndPictureIsExactAndRepeatable) {
    const TempDir dir;
    const auto wav_a = dir.path() / "a.wav", wav_b = dir.path() / "b.wav";
    auto run = [&](const fs::path& wav) {
        return run_program(program, {{"MELOVRA_HOST", "headless"},
                                     {"BLASTER", "A220 I7 D1 T4"},
                                     {"MELOVRA_KEYS", tour},
                                     {"MELOVRA_WAV", wav.string()}});
    };
    auto second = std::async(std::launch::async, run, wav_b);
    const ToolRun a = run(wav_a);
    const ToolRun b = second.get();
    EXPECT_EQ(a.exit_code, 0) << a.err;
    EXPECT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(a.err, "");
    EXPECT_NE(a.out.find("Soundblaster Pro card found"), std::string::npos) << a.out;

    const std::string played = slurp(wav_a);
    ASSERT_GT(played.size(), wav_header + half_bytes);
    EXPECT_TRUE(played == slurp(wav_b)) << "two runs of the same script differ";
    EXPECT_EQ(played.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(static_cast<uint8_t>(played[22]), 2);                                                     // channels
    EXPECT_EQ(static_cast<uint8_t>(played[24]) | static_cast<uint8_t>(played[25]) << 8, 22727);        // rate
    const std::string_view data = std::string_view(played).substr(wav_header);
    EXPECT_EQ(data.substr(0, half_bytes).find_first_not_of('\x80'), std::string_view::npos) << "the first block is the start silence";

    // Then MORCATS.QSX as `melovra render` renders it, up to the first tune switch.
    ASSERT_EQ(test_support::run_tool({"pack", "--list", program.string(), "--extract", dir.path().string()}).exit_code, 0);
    const auto raw = dir.path() / "morcats.raw";
    const ToolRun render = test_support::run_tool({"render", (dir.path() / "MORCATS.QSX").string(), "-o", raw.string(), "--raw", "--seconds", "16"});
    ASSERT_EQ(render.exit_code, 0) << render.err;
    const std::string rendered = slurp(raw);
    const std::string_view music = data.substr(half_bytes);
    const auto same = std::mismatch(music.begin(), music.end(), rendered.begin(), rendered.end());
    const auto common = static_cast<size_t>(same.first - music.begin());
    // Playback begins a few milliseconds after power-on, once detection has its key.
    const double switch_at = static_cast<double>(first_tune_switch) / 70.086;
    EXPECT_GT(static_cast<double>(common + half_bytes), (switch_at - 0.1) * bytes_per_second);
    EXPECT_LT(static_cast<double>(common + half_bytes), (switch_at + 0.05) * bytes_per_second);
    // Where F2 stopped it, the next tune's start silence begins.
    EXPECT_EQ(music.substr(common, half_bytes - 0x800).find_first_not_of('\x80'), std::string_view::npos);
}

struct ExitCase {
    const char* name;
    std::map<std::string, std::string> settings;
    bool renamed;  // started under another name than MELOVRA!.EXE
    int status;
    const char* says;  // on stdout for the program's own exits, on stderr for the host's
};

std::ostream& operator<<(std::ostream& os, const ExitCase& c) { return os << c.name; }

const ExitCase exit_cases[] = {
    {"QuitIsZero", {{"MELOVRA_KEYS", "Space +110 Esc"}}, false, 0, "Strike the 'any' key!"},
    {"MemoryManagerIsOne", {{"MELOVRA_KEYS", "Space"}, {"MELOVRA_EMM", "1"}}, false, 1, "You are currently running an EMM"},
    {"NoMemoryForTheDmaBufferIsTwo", {{"MELOVRA_KEYS", "Space"}, {"MELOVRA_MEMORY_KB", "420"}}, false, 2, "for the DMA buffer. Please consult"},
    {"NoMemoryForTheLoadBufferIsOne", {{"MELOVRA_KEYS", "Space"}, {"MELOVRA_MEMORY_KB", "350"}}, false, 1, "Not enough memory to load the tune."},
    {"NoMemoryForTheDirectoryIs255", {{"MELOVRA_KEYS", "Space"}, {"MELOVRA_MEMORY_KB", "320"}}, false, 255, "Fatal error occured!"},
    {"AnotherNameIs255", {{"BLASTER", "none"}}, true, 255, "Fatal error occured!"},
    {"BadSettingIs64", {{"BLASTER", "A999 I7"}}, false, 64, "BLASTER"},
    {"KeyWaitWithTheScriptEndedIs3", {}, false, 3, "MELOVRA_KEYS"},
    {"TimeLimitIs3", {{"MELOVRA_KEYS", "Space"}, {"MELOVRA_MAX_SECONDS", "2"}}, false, 3, "MELOVRA_MAX_SECONDS"},
    {"AWavCaptureThatCannotBeMadeIs74", {{"MELOVRA_WAV", "/dev/null/x.wav"}}, false, 74, "/dev/null/x.wav: cannot create"},
    {"AShotFolderThatCannotBeMadeIs74", {{"MELOVRA_SHOTS", "/dev/null/shots:1"}}, false, 74, "/dev/null/shots"},
};

class ProgramExits : public testing::TestWithParam<ExitCase> {};

TEST_P(ProgramExits, ReachTheShellThatStartedIt) {
    const ExitCase& c = GetParam();
    const TempDir dir;
    fs::path exe = program;
    if (c.renamed) {
        exe = dir.path() / "OTHER.EXE";
        fs::copy_file(program, exe);
    }
    auto settings = c.settings;
    settings["MELOVRA_HOST"] = "headless";
    const ToolRun r = run_program(exe, settings);
    EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
    if (c.status >= 3 && c.status != 255) {
        // The host's: one line on stderr.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ProgramExits, testing::ValuesIn(exit_cases),
                         [](const testing::TestParamInfo<ExitCase>& param) { return std::string(param.param.name); });

// A headless run is a recording: stopped by a signal, it ends with the
// signal's status and its WAV file holds the sound up to there, with a
// header that tells exactly that much.
TEST(Program, AHeadlessRunStoppedBySignalKeepsItsWav) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const TempDir dir;
        const fs::path wav = dir / "run.wav";
        const pid_t pid = test_support::spawn_quietly(
            {program.string()}, {"MELOVRA_HOST=headless", "MELOVRA_KEYS=Space +110 F2", "MELOVRA_MAX_SECONDS=86400", "MELOVRA_WAV=" + wav.string(),
                                 "BLASTER=A220 I7 D1 T4", "ASAN_OPTIONS=exitcode=86"});
        ASSERT_GT(pid, 0);
        // Under way: the file, written aside until the run ends, holds a few seconds.
        const bool started = test_support::wait_until([&] {
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (static_cast<double>(fs::file_size(e.path())) > 4 * bytes_per_second) return true;
            return false;
        });
        ::kill(pid, signal);
        EXPECT_TRUE(started);
        EXPECT_EQ(test_support::wait_for_exit(pid), 128 + signal);
        const std::string data = slurp(wav);
        ASSERT_GT(data.size(), 4 * bytes_per_second) << signal;
        const std::vector<uint8_t> head(data.begin(), data.begin() + wav_header);
        EXPECT_EQ(data.substr(0, 4), "RIFF");
        EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(data.substr(36, 4), "data");
        EXPECT_EQ(test_support::le32(head, 4), data.size() - 8);
        const uint32_t size = test_support::le32(head, 40);
        EXPECT_TRUE(size == data.size() - wav_header || size + 1 == data.size() - wav_header) << size;  // with the pad byte
        EXPECT_EQ(test_support::le32(head, 24), 22727u);
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, 1u);
    }
}

// --version and --help answer instead of starting the program; any other
// argument stops it before it starts, as a bad setting does.
TEST(Program, AnswersVersionAndHelpAndRefusesOtherArguments) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "MELOVRA!.EXE 1.", ""},
        {{"-V"}, 0, "MELOVRA!.EXE 1.", ""},
        {{"--help"}, 0, "MELOVRA_MEMORY_KB (default: 640)\n    conventional memory in KiB, 64 … 640\n", ""},
        {{"-h"}, 0, "BLASTER (default: A220 I7 D1 T4)\n", ""},
        {{"--fullscreen"}, 64, "", "melovra: unknown argument '--fullscreen': the program takes only --help or --version"},
        {{"--help", "me"}, 64, "", "melovra: unknown argument 'me'"},
    };
    for (const Case& c : cases) {
        const TempDir capture;
        std::string command = shell_quoted(program.string());
        for (const auto& a : c.args) command += " " + shell_quoted(a);
        const auto out = capture.path() / "out", err = capture.path() / "err";
        command += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.args[0];
        EXPECT_NE(slurp(out).find(c.out), std::string::npos) << c.args[0] << slurp(out);
        if (*c.err == 0) EXPECT_EQ(slurp(err), "") << c.args[0];
        else EXPECT_EQ(slurp(err).rfind(c.err, 0), 0u) << c.args[0] << slurp(err);
    }
}

}  // namespace
}  // namespace melovra::shell_test
