// The `melovra` command line as users of other Linux tools expect it: the
// version and help print and succeed, a usage mistake names what was wrong
// and exits 2 in every subcommand, and the argument library's own exit codes
// never show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

using melovra::test_support::run_tool;
using melovra::test_support::ToolRun;

constexpr const char* subcommands[] = {"render", "info", "trace", "pack", "picture", "import", "compose"};

struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // printed on stdout ("" for anything)
    std::string err;  // the one line on stderr ("" for none)
};

void expect(const Case& c) {
    std::string named = "melovra";
    for (const auto& a : c.args) named += " " + a;
    const ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.exit_code, c.status) << named << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << named << "\n" << r.out;
    if (c.err.empty()) {
        EXPECT_EQ(r.err, "") << named;
    } else {
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << named << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << named << "\n" << r.err;
    }
}

TEST(CommandLine, VersionHelpAndUsageErrorsGiveTheirOwnStatus) {
    const Case cases[] = {
        {{"--version"}, 0, "melovra 1.", ""},
        {{"-V"}, 0, "melovra 1.", ""},
        {{"--help"}, 0, "Exit status: 0 done, 1 the work failed", ""},
        {{"--help"}, 0, "melovra: play, render, inspect", ""},  // its first line: what a newcomer looks for first
        {{"frobnicate"}, 2, "", "melovra: unknown subcommand 'frobnicate' (see melovra --help)"},
        {{"frobnicate", "--help"}, 2, "", "melovra: unknown subcommand 'frobnicate'"},
        {{}, 2, "", "melovra: A subcommand is required"},
        {{"--frobnicate"}, 2, "", "melovra: unknown option '--frobnicate'"},
        {{"render", "t.qsx"}, 2, "", "melovra render: --output is required"},
        {{"render", "t.qsx", "-o", "t.wav", "--card", "awe32"}, 2, "", "melovra render: --card: awe32 not in {pro,sb}"},
        {{"render", "t.qsx", "-o", "t.wav", "--seconds", "ten"}, 2, "", "melovra render: --seconds"},
        {{"trace", "t.qsx", "--card", "sb", "--rate", "8000"}, 2, "", "melovra trace: --card excludes --rate"},
        {{"info", "a.qsx", "b.qsx"}, 2, "", "melovra info: unexpected argument 'b.qsx'"},
        {{"pack", "--list"}, 2, "", "melovra pack: --list"},
        {{"picture", "a.png", "b.rix", "c.png"}, 2, "", "melovra picture: FILES: At Most 2 required but received 3"},
    };
    for (const Case& c : cases) expect(c);
}

// Every subcommand: its help names its positionals as the others do, and an
// option it does not have is named, before anything it misses.
TEST(CommandLine, EverySubcommandHelpsAndNamesAnUnknownOption) {
    const std::pair<const char*, const char*> positionals[] = {
        {"render", "TUNE"}, {"info", "TUNE"}, {"trace", "TUNE"}, {"pack", "TUNE"}, {"picture", "FILES PNG|RIX"}, {"import", "MODULE"}, {"compose", "SCORE"},
    };
    for (const char* sub : subcommands) {
        const std::string name = sub;
        const auto named = std::find_if(std::begin(positionals), std::end(positionals), [&](const auto& p) { return name == p.first; });
        ASSERT_NE(named, std::end(positionals)) << name;
        expect({{name, "--help"}, 0, "Usage: melovra " + name, ""});
        expect({{name, "--help"}, 0, std::string("\n  ") + named->second + " ", ""});
        expect({{name, "--frobnicate"}, 2, "", "melovra " + name + ": unknown option '--frobnicate' (see melovra " + name + " --help)"});
    }
}

}  // namespace
