// Outputs that are written as a set, all of them or none: a render's stems,
// checked before a frame is rendered and put in place together, and what
// `pack --extract` writes, regular files only, never into a planted pipe or
// device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_fixture.h"
#include "output/tunes.h"
#include "support/files.h"
#include "support/full_folder.h"
#include "support/run_tool.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::FullFolder;
using test_support::line_count;
using test_support::read_bytes;
using test_support::run_tool;
using test_support::run_tool_after;
using test_support::TempDir;
using test_support::ToolRun;
using test_support::write_bytes;
using test_support::write_text;
namespace fs = std::filesystem;

namespace {

// A tune of four channels and a program to pack it onto.
class OutputSets : public ::testing::Test {
protected:
    OutputSets() {
        write_bytes(tune_, test::busy_tune(4));
        write_bytes(exe_, archive_test::mz_program(2000));
    }

    TempDir dir_;
    fs::path tune_ = dir_ / "T.QSX", exe_ = dir_ / "prog.exe";
};

// The names of the folder's entries, and what each regular file holds.
std::vector<std::pair<std::string, std::string>> contents_of(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& e : fs::directory_iterator(dir)) {
        const bool file = fs::is_regular_file(fs::symlink_status(e.path()));
        all.emplace_back(e.path().filename().string(), file ? test_support::read_text(e.path()) : "(not a file)");
    }
    std::sort(all.begin(), all.end());
    return all;
}

// S-01.wav ... S-0n.wav, each holding "old".
void write_old_stems(const fs::path& dir, int n) {
    for (int c = 1; c <= n; ++c) write_text(dir / ("S-0" + std::to_string(c) + ".wav"), "old");
}

}  // namespace

// A render of stems stopped part way, or failing on a full disk, leaves the
// stems of before as they were (or none), and no temporary file: the first
// stems, complete aside, are not put in place without the last.
TEST_F(OutputSets, StemsArePutInPlaceAllTogetherOrNotAtAll) {
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const bool existing : {true, false}) {
            TempDir out_dir;
            if (existing) write_old_stems(out_dir.path(), 4);
            const auto before = contents_of(out_dir.path());
            const pid_t pid =
                test_support::spawn_quietly({MELOVRA_TOOL_PATH, "render", tune_.string(), "--seconds", "300",
                                             "--split-channels", "-o", (out_dir / "S.wav").string()});
            ASSERT_GT(pid, 0);
            // The first stem is complete aside and the second under way:
            // every stem's temporary file is made at the start, and each
            // holds nothing until its turn.
            const bool started = test_support::wait_until([&] {
                size_t begun = 0;
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(out_dir.path()))
                    begun += e.path().filename().string().front() == '.' && fs::file_size(e.path(), ec) > 0 && !ec;
                return begun >= 2;
            });
            ::kill(pid, signal);
            EXPECT_TRUE(started);
            EXPECT_EQ(test_support::wait_for_exit(pid), 128 + signal);
            EXPECT_EQ(contents_of(out_dir.path()), before) << signal << " " << existing;
        }
    }

    FullFolder full;
    write_old_stems(full.path(), 4);
    full.fill();
    const ToolRun r = run_tool_after(full.shell_prefix(), {"render", tune_.string(), "--seconds", "1",
                                                           "--split-channels", "-o", (full / "S.wav").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("S-01.wav: cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(line_count(r.err), 1u) << r.err;
    EXPECT_EQ(full.names(), (std::vector<std::string>{"S-01.wav", "S-02.wav", "S-03.wav", "S-04.wav"}));
    for (const auto& name : full.names()) EXPECT_EQ(test_support::read_text(full / name), "old") << name;
}

// Every stem name is checked before a frame is rendered: one that is not a
// file of its own is refused with one line, and nothing is written.
TEST_F(OutputSets, EveryStemNameIsCheckedBeforeAnythingIsRendered) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& dir)> plant;
        std::string message;
    };
    const Case cases[] = {
        {"a stem a link to another",
         [](const fs::path& d) {
             fs::remove(d / "S-02.wav");
             fs::create_symlink("S-01.wav", d / "S-02.wav");
         },
         "S-02.wav: is a link; not followed; nothing written"},
        {"a stem a hard link to another",
         [](const fs::path& d) {
             fs::remove(d / "S-03.wav");
             fs::create_hard_link(d / "S-01.wav", d / "S-03.wav");
         },
         "S-03.wav: is the same file as "},
        {"a stem the input",
         [&](const fs::path& d) {
             fs::remove(d / "S-04.wav");
             fs::create_hard_link(tune_, d / "S-04.wav");
         },
         "S-04.wav: is the input " + tune_.string() + " itself; nothing written"},
        {"a stem a link to the input",
         [&](const fs::path& d) {
             fs::remove(d / "S-04.wav");
             fs::create_symlink(tune_, d / "S-04.wav");
         },
         "S-04.wav: is the input " + tune_.string() + " itself; nothing written"},
        {"a stem a pipe",
         [](const fs::path& d) {
             fs::remove(d / "S-02.wav");
             ASSERT_EQ(::mkfifo((d / "S-02.wav").c_str(), 0600), 0);
         },
         "S-02.wav: is a pipe; not replaced; nothing written"},
        {"a stem a folder",
         [](const fs::path& d) {
             fs::remove(d / "S-03.wav");
             fs::create_directories(d / "S-03.wav");
         },
         "S-03.wav: is a directory; not replaced; nothing written"},
    };
    for (const Case& c : cases) {
        TempDir out_dir;
        write_old_stems(out_dir.path(), 4);
        c.plant(out_dir.path());
        const auto before = contents_of(out_dir.path());
        // A pipe opened for writing would wait for a reader: a bound on the run.
        const ToolRun r = run_tool_after("timeout 20 ", {"render", tune_.string(), "--seconds", "1", "--split-channels",
                                                         "-o", (out_dir / "S.wav").string()});
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err.rfind("melovra: " + (out_dir / "").string(), 0), 0u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(line_count(r.err), 1u) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(contents_of(out_dir.path()), before) << c.name;
    }
    EXPECT_EQ(read_bytes(tune_), test::busy_tune(4));
}

// Stems of an earlier render of more channels are left alone, and named.
TEST_F(OutputSets, StemsLeftFromARenderOfMoreChannelsAreNamed) {
    TempDir out_dir;
    write_old_stems(out_dir.path(), 8);
    const ToolRun r =
        run_tool({"render", tune_.string(), "--seconds", "1", "--split-channels", "-o", (out_dir / "S.wav").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(line_count(r.out), 4u) << r.out;
    const std::string stale = (out_dir / "S-05.wav").string() + ", " + (out_dir / "S-06.wav").string() + ", " +
                              (out_dir / "S-07.wav").string() + ", " + (out_dir / "S-08.wav").string();
    EXPECT_EQ(r.err,
              "melovra: warning: " + stale + " left as they were (the tune has 4 channels; not from this render)\n");
    for (int c = 1; c <= 8; ++c) {
        const std::string held = test_support::read_text(out_dir / ("S-0" + std::to_string(c) + ".wav"));
        EXPECT_EQ(held == "old", c > 4) << c;
    }
}

// Extraction writes regular files only: a pipe, a device or a folder under an
// entry's name is neither opened nor replaced. That entry is named on a line
// of its own, the others are extracted, and the exit status is 1.
TEST_F(OutputSets, ExtractionWritesRegularFilesOnly) {
    write_bytes(dir_ / "U.QSX", test::busy_tune(4));
    const fs::path two = dir_ / "two.exe";
    ASSERT_EQ(
        run_tool("pack", {"--exe", exe_.string(), "--out", two.string(), tune_.string(), (dir_ / "U.QSX").string()})
            .exit_code,
        0);
    struct Case {
        std::string name;
        std::function<bool(const fs::path& planted)> plant;  // false: cannot be planted here
        std::string message;
    };
    const Case cases[] = {
        {"a pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "is a pipe; not replaced"},
        {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "is a character device; not replaced"},
        {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, "is a directory; not replaced"},
    };
    for (const Case& c : cases) {
        TempDir into;
        if (!c.plant(into / "T.QSX")) continue;  // a device node takes root
        struct stat before {};
        ASSERT_EQ(::lstat((into / "T.QSX").c_str(), &before), 0);
        const ToolRun r =
            run_tool_after("timeout 20 ", {"pack", "--list", two.string(), "--extract", into.path().string()});
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err, "melovra: " + (into / "T.QSX").string() + ": " + c.message + " (\"T.QSX\" not extracted)\n")
            << c.name;
        struct stat after {};
        ASSERT_EQ(::lstat((into / "T.QSX").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(read_bytes(into / "U.QSX"), read_bytes(dir_ / "U.QSX")) << c.name;
    }
}
