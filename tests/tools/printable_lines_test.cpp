// The command's lines on stderr name files and arguments as the user gave
// them, but never pass an escape sequence in them on to the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "music/tune_writer.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tune_fixture.h"

namespace support = melovra::test_support;

TEST(ToolLines, EscapeSequencesInNamesNeverReachTheTerminal) {
    const support::TempDir dir;
    const std::string red = "\x1B[31m", shown = "?[31m";
    // A score with a mistake on its first line, under a name with a colour in it.
    const auto score = dir.write(red + "bad.score", "title \"Bad\"\nchannels 99\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"render", (dir / (red + "none.qsx")).string(), "-o", (dir / "x.wav").string()},
         1,
         shown + "none.qsx: no such file"},
        {{"render", (dir / "x.qsx").string(), "--" + red}, 2, "unknown option '--" + shown + "'"},
        {{"info", (dir / "\x1B]0;title\x07.qsx").string()}, 1, "?]0;title?.qsx: no such file"},
        {{"compose", score.string(), "-o", (dir / "x.qsx").string()}, 1, shown + "bad.score:2:"},
    };
    for (const Case& c : cases) {
        const support::ToolRun r = support::run_tool(c.args);
        EXPECT_EQ(r.exit_code, c.status) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err.find('\x07'), std::string::npos) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << ": " << r.err;
    }
}

// The lines that say what was written or left, on either stream: the output's
// name as the user gave it, an old stem's, an extraction folder's in a file's
// error, a file play could not open and one it plays.
TEST(ToolLines, WrittenAndSkippedLinesShowNamesAsText) {
    const support::TempDir dir;
    const std::string red = "\x1B[31m", shown = "?[31m";
    const std::string tune = dir.write("T.QSX", melovra::write_tune(support::blank_tune("lines", 4, {0}))).string();
    const std::string named =
        dir.write(red + "T.QSX", melovra::write_tune(support::blank_tune("lines", 4, {0}))).string();
    dir.write(red + "s-05.wav", "an earlier render's");
    const std::string program = dir.write("P.EXE", melovra::archive_test::mz_program(64)).string();
    ASSERT_EQ(support::run_tool("pack", {"--exe", program, "--out", (dir / "A.EXE").string(), tune}).exit_code, 0);
    const auto folder = dir / (red + "out");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "T.QSX").c_str(), 0600), 0);  // in the way of the archive's one tune
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "device.raw").c_str(), 1);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"render", tune, "-o", (dir / (red + "x.wav")).string(), "--seconds", "0.1"}, 0, shown + "x.wav: 0.10 s"},
        {{"render", tune, "-o", (dir / (red + "s.wav")).string(), "--seconds", "0.1", "--split-channels"},
         0,
         shown + "s-05.wav left as it was"},
        {{"pack", "--list", (dir / "A.EXE").string(), "--extract", folder.string()}, 1, shown + "out/T.QSX: is a pipe"},
        {{"play", "--seconds", "0.1", (dir / (red + "gone.QSX")).string()}, 1, shown + "gone.QSX: no such file"},
        {{"play", "--seconds", "0.1", named}, 0, shown + "T.QSX: \"lines\""},
    };
    for (const Case& c : cases) {
        const support::ToolRun r = support::run_tool(c.args);
        const std::string both = r.out + r.err;
        EXPECT_EQ(r.exit_code, c.status) << c.args[0] << ": " << both;
        EXPECT_EQ(both.find('\x1B'), std::string::npos) << c.args[0] << ": " << both;
        EXPECT_NE(both.find(c.says), std::string::npos) << c.args[0] << ": " << both;
    }
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
}
