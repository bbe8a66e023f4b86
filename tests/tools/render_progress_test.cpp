// The render's progress line: on a terminal (here the pseudo-terminal of
// script(1)) percent, elapsed and remaining time and the length, ended by a
// newline; nothing at all when stderr is not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "music/tune_writer.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/tune_fixture.h"

namespace {

using melovra::test_support::run_tool;
using melovra::test_support::shell_quoted;
using melovra::test_support::TempDir;

TEST(RenderProgress, ShowsOnATerminalOnlyAndEndsItsLine) {
    const TempDir dir;
    // One pattern at speed 6: 64 rows, 7.7 s.
    const auto tune = dir.write("T.QSX", melovra::write_tune(melovra::test_support::blank_tune("progress", 4, {0})));
    const auto wav = dir.path() / "t.wav";
    struct Case {
        std::vector<std::string> length;
        std::string end;  // of the line's last state, after the elapsed time
    };
    const Case cases[] = {
        {{"--seconds", "3"}, " elapsed, 0:00 left (0:03 of 0:03)"},
        {{}, " elapsed, 0:00 left (0:08 of 0:08)"},  // one pass, its length found first
    };
    for (const Case& c : cases) {
        std::string render = shell_quoted(MELOVRA_TOOL_PATH) + " render " + shell_quoted(tune.string()) + " -o " + shell_quoted(wav.string());
        for (const auto& a : c.length) render += " " + a;
        const auto typescript = dir.path() / "terminal";
        // script(1) gives the command a terminal and copies what it shows to stdout.
        const std::string command = "script -qec " + shell_quoted(render + " >/dev/null") + " /dev/null >" + shell_quoted(typescript.string());
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        const std::string shown = melovra::test_support::read_text(typescript);
        const auto last = shown.rfind("\rrendering");
        ASSERT_NE(last, std::string::npos) << shown;
        const std::string line = shown.substr(last + 1);
        EXPECT_EQ(line.rfind("rendering 100%, ", 0), 0u) << line;
        const auto end = line.find(c.end);
        ASSERT_NE(end, std::string::npos) << line;
        // Padding, then the line's end (CR LF on the terminal).
        EXPECT_EQ(line.find_first_not_of(' ', end + c.end.size()), line.size() - 2) << line;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;

        std::vector<std::string> args{"render", tune.string(), "-o", wav.string()};
        args.insert(args.end(), c.length.begin(), c.length.end());
        const auto piped = run_tool(args);
        EXPECT_EQ(piped.exit_code, 0);
        EXPECT_EQ(piped.err, "");
    }
}

}  // namespace
