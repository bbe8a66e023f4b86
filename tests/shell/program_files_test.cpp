// What MELOVRA!.EXE writes when its captures are pointed at the wrong files:
// never over itself, never one capture over another, never through a link
// planted among its screenshots; and what it does without its standard
// streams or when the reader of a capture pipe goes away. Each run is of a
// copy of the built program in a folder of its own, so that a fault destroys
// only the copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/leaving_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace melovra::shell_test {
namespace {

namespace fs = std::filesystem;
using test_support::line_count;
using test_support::names_in;
using test_support::read_bytes;
using test_support::read_text;
using test_support::run_program;
using test_support::TempDir;
using test_support::ToolRun;

using Settings = std::map<std::string, std::string>;

// Past the detection's key, a few frames of the title, and out.
const Settings quick_run = {{"MELOVRA_HOST", "headless"}, {"BLASTER", "none"}, {"MELOVRA_KEYS", "Space +110 Esc"}};

Settings with(Settings settings, const Settings& more) {
    for (const auto& [name, value] : more) settings[name] = value;
    return settings;
}

// A folder holding a copy of the built program.
class ProgramCopy {
public:
    ProgramCopy() { fs::copy_file(test_support::built_program, exe()); }
    fs::path exe() const { return dir_ / "MELOVRA!.EXE"; }
    const TempDir& dir() const { return dir_; }
    bool unchanged() const { return fs::is_regular_file(fs::symlink_status(exe())) && read_bytes(exe()) == built(); }

private:
    static const std::vector<uint8_t>& built() {
        static const std::vector<uint8_t> bytes = read_bytes(test_support::built_program);
        return bytes;
    }
    TempDir dir_;
};

}  // namespace

// A capture that is the program itself, by any name, or another capture of
// the same run is refused before anything is written: one line, status 64,
// the program and the folder as they were.
TEST(ProgramCaptures, NeverTheProgramNorAnotherCapture) {
    struct Case {
        const char* name;
        // Plants what the case needs in the folder; the settings that point there.
        std::function<Settings(const fs::path& dir)> settings;
        const char* says;
    };
    const Case cases[] = {
        {"TheWavIsTheProgram",
         [](const fs::path& d) {
             return Settings{{"MELOVRA_WAV", (d / "MELOVRA!.EXE").string()}};
         },
         "is the program's own file"},
        {"TheWavIsALinkToTheProgram",
         [](const fs::path& d) {
             fs::create_symlink("MELOVRA!.EXE", d / "tour.wav");
             return Settings{{"MELOVRA_WAV", (d / "tour.wav").string()}};
         },
         "is the program's own file"},
        {"TheWavIsAHardLinkToTheProgram",
         [](const fs::path& d) {
             fs::create_hard_link(d / "MELOVRA!.EXE", d / "tour.wav");
             return Settings{{"MELOVRA_WAV", (d / "tour.wav").string()}};
         },
         "is the program's own file"},
        {"TheWavIsTheProgramByAWayRound",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             return Settings{{"MELOVRA_WAV", (d / "sub" / ".." / "MELOVRA!.EXE").string()}};
         },
         "is the program's own file"},
        {"TheWavIsAScreenshotStillToBeMade",
         [](const fs::path& d) {
             return Settings{{"MELOVRA_WAV", (d / "shots" / "frame-000060.png").string()},
                             {"MELOVRA_SHOTS", (d / "shots").string() + ":60"}};
         },
         "is the WAV capture"},
        {"TheWavIsStandardOutput",
         [](const fs::path&) {
             return Settings{{"MELOVRA_WAV", "/dev/stdout"}};
         },
         "is the standard output, which takes the console's text too"},
        {"TheWavIsStandardError",
         [](const fs::path&) {
             return Settings{{"MELOVRA_WAV", "/dev/stderr"}};
         },
         "is the standard error, which takes the program's lines too"},
    };
    for (const Case& c : cases) {
        const ProgramCopy copy;
        const Settings settings = with(quick_run, c.settings(copy.dir().path()));
        const std::vector<std::string> before = names_in(copy.dir().path());
        const ToolRun r = run_program(copy.exe(), settings);
        EXPECT_EQ(r.exit_code, 64) << c.name << ": " << r.err;
        EXPECT_EQ(line_count(r.err), 1u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name << ": the run started";
        EXPECT_TRUE(copy.unchanged()) << c.name;
        EXPECT_EQ(names_in(copy.dir().path()), before) << c.name;
    }
}

// A screenshot's name is the program's own making: whatever link is planted
// under it is replaced by the picture, never written through; a pipe or a
// folder there is refused with one line and status 74, and left as it is.
TEST(ProgramCaptures, AScreenshotNeverGoesThroughWhatIsPlantedUnderItsName) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& shot)> plant;
        int status;
        const char* says;  // the one line on stderr, "" for none
        std::function<bool(const fs::path& shot)> shot_is;
    };
    const auto is_png = [](const fs::path& shot) {
        return fs::is_regular_file(fs::symlink_status(shot)) && read_text(shot).rfind("\x89PNG", 0) == 0;
    };
    const Case cases[] = {
        {"ALinkToTheProgram",
         [](const fs::path&, const fs::path& shot) { fs::create_symlink("../MELOVRA!.EXE", shot); }, 0, "", is_png},
        {"ALinkToAnotherFile",
         [](const fs::path& dir, const fs::path& shot) {
             test_support::write_text(dir / "keep.txt", "kept");
             fs::create_symlink(dir / "keep.txt", shot);
         },
         0, "", is_png},
        {"ALinkToNothing", [](const fs::path& dir, const fs::path& shot) { fs::create_symlink(dir / "nowhere", shot); },
         0, "", is_png},
        {"ALinkToAPipe",
         [](const fs::path& dir, const fs::path& shot) {
             ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
             fs::create_symlink(dir / "pipe", shot);
         },
         0, "", is_png},
        {"APipe", [](const fs::path&, const fs::path& shot) { ASSERT_EQ(::mkfifo(shot.c_str(), 0600), 0); }, 74,
         "is a pipe; not replaced", [](const fs::path& shot) { return fs::is_fifo(fs::symlink_status(shot)); }},
        {"AFolder", [](const fs::path&, const fs::path& shot) { fs::create_directory(shot); }, 74,
         "is a directory; not replaced",
         [](const fs::path& shot) { return fs::is_directory(fs::symlink_status(shot)); }},
    };
    for (const Case& c : cases) {
        const ProgramCopy copy;
        const fs::path& dir = copy.dir().path();
        fs::create_directory(dir / "shots");
        const fs::path shot = dir / "shots" / "frame-000060.png";
        c.plant(dir, shot);
        const ToolRun r =
            run_program(copy.exe(), with(quick_run, {{"MELOVRA_SHOTS", (dir / "shots").string() + ":60"}}));
        EXPECT_EQ(r.exit_code, c.status) << c.name << ": " << r.err;
        if (*c.says) {
            EXPECT_EQ(line_count(r.err), 1u) << c.name << ": " << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        } else {
            EXPECT_EQ(r.err, "") << c.name;
        }
        EXPECT_TRUE(c.shot_is(shot)) << c.name;
        EXPECT_TRUE(copy.unchanged()) << c.name;
        if (fs::exists(dir / "keep.txt")) {
            EXPECT_EQ(read_text(dir / "keep.txt"), "kept") << c.name;
        }
        if (fs::exists(fs::symlink_status(dir / "pipe"))) {
            EXPECT_TRUE(fs::is_fifo(dir / "pipe")) << c.name;
        }
        EXPECT_EQ(names_in(dir / "shots"), std::vector<std::string>{"frame-000060.png"})
            << c.name << ": a temporary file was left";
    }
}

// Started with a standard stream closed (`>&-`), or with its output and
// errors in one file (`>log 2>&1`, no clash of two captures), the program
// still keeps its console's text out of its captures: the WAV is the same bytes.
TEST(ProgramStreams, AClosedStandardStreamLeavesTheWavAsItIs) {
    const TempDir dir;
    const Settings sound = with(quick_run, {{"BLASTER", "A220 I7 D1 T4"}});
    ASSERT_EQ(run_program(test_support::built_program, with(sound, {{"MELOVRA_WAV", (dir / "reference.wav").string()}}))
                  .exit_code,
              0);
    const std::vector<uint8_t> reference = read_bytes(dir / "reference.wav");
    ASSERT_GT(reference.size(), 44u);
    for (const char* streams : {">&-", ">&- 2>&-", "<&- >&-", "<&- >&- 2>&-", "2>&1"}) {
        const auto wav = dir / "run.wav";
        const ToolRun r =
            run_program(test_support::built_program, with(sound, {{"MELOVRA_WAV", wav.string()}}), streams);
        EXPECT_EQ(r.exit_code, 0) << streams << ": " << r.err;
        EXPECT_TRUE(read_bytes(wav) == reference)
            << streams << ": " << fs::file_size(wav) << " bytes, not " << reference.size();
    }
}

// A capture pipe whose reader goes away mid-run is a capture that cannot be
// written: one line and status 74, never a death by SIGPIPE.
TEST(ProgramStreams, ACapturePipeWhoseReaderLeavesEndsTheRunWith74) {
    const TempDir dir;
    const auto fifo = dir / "run.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ToolRun r;
    {
        const test_support::LeavingReader reader(fifo, 4096);
        r = run_program(test_support::built_program, with(quick_run, {{"BLASTER", "A220 I7 D1 T4"},
                                                                      {"MELOVRA_KEYS", "Space +110 F2"},
                                                                      {"MELOVRA_WAV", fifo.string()}}));
    }
    EXPECT_EQ(r.exit_code, 74) << r.err;
    EXPECT_EQ(line_count(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("run.wav: cannot write: the pipe's reader has gone"), std::string::npos) << r.err;
}

}  // namespace melovra::shell_test
