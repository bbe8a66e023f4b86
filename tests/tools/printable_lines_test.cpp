// The command's lines on stderr name files and arguments as the user gave
// them, but never pass an escape sequence in them on to the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_dir.h"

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
        {{"render", (dir / (red + "none.qsx")).string(), "-o", (dir / "x.wav").string()}, 1, shown + "none.qsx: no such file"},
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
