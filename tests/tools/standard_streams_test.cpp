// The `melovra` command started without its standard streams, and writing to
// a pipe whose reader goes away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "music/tune_writer.h"
#include "support/files.h"
#include "support/leaving_reader.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tune_fixture.h"

namespace {

namespace fs = std::filesystem;
using melovra::test_support::line_count;
using melovra::test_support::read_text;
using melovra::test_support::shell_quoted;
using melovra::test_support::TempDir;

struct ShellRun {
    int status = -1;
    std::string err;
};

// `melovra render T.QSX ARGS` in a shell, with stderr to a file of the test's
// and then `streams` as its own redirections, its standard output piped
// into `reader` when there is one; the command's own status.
ShellRun render_in_shell(const TempDir& dir, const std::string& args, const std::string& streams,
                         const std::string& reader = "") {
    const auto err = dir / "err", status = dir / "status";
    const std::string render = shell_quoted(MELOVRA_TOOL_PATH) + " render " + shell_quoted((dir / "T.QSX").string()) +
                               " " + args + " 2>" + shell_quoted(err.string()) + " " + streams;
    const std::string command =
        "{ " + render + "; echo $? >" + shell_quoted(status.string()) + "; }" + (reader.empty() ? "" : " | " + reader);
    std::system(command.c_str());
    return {std::atoi(read_text(status).c_str()), read_text(err)};
}

}  // namespace

// A stream the shell closed (`>&-`) is /dev/null to the command, so no file it
// opens takes the descriptor: the render is the same bytes, and a closed
// stderr is no crash.
TEST(ToolStreams, ClosedStandardStreamsLeaveTheRenderAsItIs) {
    const TempDir dir;
    dir.write("T.QSX", melovra::write_tune(melovra::test_support::blank_tune("streams", 4, {0})));
    // A file's header tells the sizes, a stream's says "to the end".
    ASSERT_EQ(
        render_in_shell(dir, "-o " + shell_quoted((dir / "file.wav").string()) + " --seconds 2", ">/dev/null").status,
        0);
    ASSERT_EQ(render_in_shell(dir, "-o - --seconds 2", ">" + shell_quoted((dir / "stream.wav").string())).status, 0);
    const std::string file_reference = read_text(dir / "file.wav"), stream_reference = read_text(dir / "stream.wav");
    ASSERT_GT(file_reference.size(), 44u);
    ASSERT_EQ(file_reference.size(), stream_reference.size());

    struct Case {
        const char* streams;
        bool to_standard_output;  // -o - into out.wav, else -o out.wav
    };
    const Case cases[] = {
        {">&-", false}, {">&- 2>&-", false}, {"<&- >&- 2>&-", false}, {"2>&-", true}, {"<&- 2>&-", true},
    };
    for (const Case& c : cases) {
        const auto out = dir / "out.wav";
        fs::remove(out);
        const std::string args = (c.to_standard_output ? "-o -" : "-o " + shell_quoted(out.string())) + " --seconds 2";
        const std::string streams =
            c.to_standard_output ? std::string(c.streams) + " >" + shell_quoted(out.string()) : c.streams;
        const ShellRun r = render_in_shell(dir, args, streams);
        EXPECT_EQ(r.status, 0) << c.streams << ": " << r.err;
        EXPECT_TRUE(read_text(out) == (c.to_standard_output ? stream_reference : file_reference))
            << c.streams << (c.to_standard_output ? " to standard output" : "");
    }
}

// Standard output's reader leaving (`| head -c`) ends the command as it ends
// any filter, quietly with the status of SIGPIPE; a pipe it was told to write
// to by name is a file that could not be written: one line, status 1.
TEST(ToolStreams, AReaderThatLeavesEndsTheRenderWithoutADeath) {
    const TempDir dir;
    dir.write("T.QSX", melovra::write_tune(melovra::test_support::blank_tune("streams", 4, {0})));

    const ShellRun piped = render_in_shell(dir, "-o - --seconds 60", "", "head -c 1000 >/dev/null");
    EXPECT_EQ(piped.status, 141);
    EXPECT_EQ(piped.err, "");

    const auto fifo = dir / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ShellRun named;
    {
        const melovra::test_support::LeavingReader reader(fifo, 1000);
        named = render_in_shell(dir, "-o " + shell_quoted(fifo.string()) + " --seconds 60", ">/dev/null");
    }
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(line_count(named.err), 1u) << named.err;
    EXPECT_NE(named.err.find("fifo.wav: cannot write: the pipe's reader has gone"), std::string::npos) << named.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Standard error that takes no line (a terminal hung up answers EIO, a full
// disk ENOSPC): the line is lost, nothing else. The usage error still exits
// 2, and play still plays the files after one it could not.
TEST(ToolStreams, ALineStandardErrorCannotTakeChangesNothingElse) {
    const TempDir dir;
    const std::string tune =
        dir.write("T.QSX", melovra::write_tune(melovra::test_support::blank_tune("streams", 4, {0}))).string();
    const std::string device =
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quoted((dir / "device.raw").string()) + " ";
    struct Case {
        const char* what;
        std::string command;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"a usage error", "pack", 2, ""},
        {"a bad number", "render " + shell_quoted(tune) + " -o - --seconds nan", 2, ""},
        {"an unplayable file before a playable one",
         "play --seconds 0.2 " + shell_quoted((dir / "missing.QSX").string()) + " " + shell_quoted(tune), 1,
         tune + ": \"streams\", 0:00\n"},
    };
    for (const Case& c : cases) {
        const auto out = dir / "out", status = dir / "status";
        const std::string command = "{ " + device + shell_quoted(MELOVRA_TOOL_PATH) + " " + c.command + " >" +
                                    shell_quoted(out.string()) + " 2>/dev/full; echo $? >" +
                                    shell_quoted(status.string()) + "; }";
        std::system(command.c_str());
        EXPECT_EQ(std::atoi(read_text(status).c_str()), c.status) << c.what;
        EXPECT_EQ(read_text(out), c.out) << c.what;
    }
}

// Text a command prints to a standard output that takes none (`> file` on a
// full disk): one line says so and the status is 1, never 0. Short texts
// still sit in stdio's buffer when the command ends.
TEST(ToolStreams, TextStandardOutputCannotTakeIsAFailure) {
    const TempDir dir;
    const std::string tune =
        dir.write("T.QSX", melovra::write_tune(melovra::test_support::blank_tune("streams", 4, {0}))).string();
    const std::string device =
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quoted((dir / "device.raw").string()) + " ";
    const std::string cases[] = {
        "info " + shell_quoted(tune),
        "trace --ticks 2 " + shell_quoted(tune),
        "render --help",
        "--version",
        "play --seconds 0.1 " + shell_quoted(tune),
    };
    for (const std::string& c : cases) {
        const auto err = dir / "err", status = dir / "status";
        const std::string command = "{ " + device + shell_quoted(MELOVRA_TOOL_PATH) + " " + c + " >/dev/full 2>" +
                                    shell_quoted(err.string()) + "; echo $? >" + shell_quoted(status.string()) + "; }";
        std::system(command.c_str());
        EXPECT_EQ(std::atoi(read_text(status).c_str()), 1) << c;
        // The sound library's own notes on its file driver may come first.
        const std::string line = "melovra: standard output: cannot write (No space left on device)\n",
                          said = read_text(err);
        EXPECT_TRUE(said.size() >= line.size() && said.compare(said.size() - line.size(), line.size(), line) == 0)
            << c << ": " << said;
        EXPECT_EQ(said.find("melovra:"), said.size() - line.size()) << c << ": " << said;
    }
}
