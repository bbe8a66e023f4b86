// The `melovra` command line as users of other Linux tools expect it: the
// version and help print and succeed, a usage mistake names what was wrong
// and exits 2 in every subcommand, and the argument library's own exit codes
// never show.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "output/tunes.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

using melovra::test_support::read_bytes;
using melovra::test_support::run_tool;
using melovra::test_support::TempDir;
using melovra::test_support::ToolRun;

// A name added here needs a row in the table of positionals below, or the test that walks this
// list stops at it.
constexpr const char* subcommands[] = {"render", "info", "trace", "pack", "picture", "import", "compose"};

// One run of the command and what must be seen of it; the tests below fill these in and hand them
// to expect().
struct Case {
    // Without the program's name. Each is quoted for the shell on its own, so an empty or blank
    // string still arrives as an argument.
    std::vector<std::string> args;
    int status;
    std::string out;  // printed on stdout ("" for anything)
    // Compared with the start of the line only, so a row may stop before the hint about --help; a
    // row that ends in a newline pins the whole line.
    std::string err;  // the one line on stderr ("" for none)
};

// Runs one case and checks status, stdout and stderr. The checks do not stop the test, so one
// wrong row does not hide the rows after it.
void expect(const Case& c) {
    // The command line as typed, put into each failure message, since the rows share these same
    // checks.
    std::string named = "melovra";
    for (const auto& a : c.args) named += " " + a;
    const ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.exit_code, c.status) << named << "\n" << r.err;
    // The text may stand anywhere in the output. An empty one is found at position 0, which is why
    // "" accepts whatever was printed.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << named << "\n" << r.out;
    if (c.err.empty()) {
        // A case that names no error demands a silent stderr, so a stray warning fails it even
        // when the status is right.
        EXPECT_EQ(r.err, "") << named;
    } else {
        // Searching backwards from position 0 can match only at the start: the result is 0 for a
        // prefix and npos otherwise.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << named << "\n" << r.err;
        // Exactly one newline: a message without its line end fails, and so does one followed by a
        // usage text.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << named << "\n" << r.err;
    }
}

TEST(CommandLine, VersionHelpAndUsageErrorsGiveTheirOwnStatus) {
    // Some rows settle which answer wins. An unknown subcommand followed by --help is still an
    // error with status 2, not a request for help, and a missing --output is reported although
    // t.qsx need not exist.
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
    // The positional as the help prints it, looked up by subcommand name.
    const std::pair<const char*, const char*> positionals[] = {
        {"render", "TUNE"}, {"info", "TUNE"}, {"trace", "TUNE"}, {"pack", "TUNE"}, {"picture", "FILES PNG|RIX"}, {"import", "MODULE"}, {"compose", "SCORE"},
    };
    for (const char* sub : subcommands) {
        const std::string name = sub;
        const auto named = std::find_if(std::begin(positionals), std::end(positionals), [&](const auto& p) { return name == p.first; });
        // This one must stop the test, because the end iterator is dereferenced just below.
        ASSERT_NE(named, std::end(positionals)) << name;
        expect({{name, "--help"}, 0, "Usage: melovra " + name, ""});
        // The line break, two spaces and the closing space tie the match to the positional's own
        // line in the help, as in "\n  TUNE ", so its mention in the usage line is not enough. It
        // takes a second run because a case holds one text for stdout.
        expect({{name, "--help"}, 0, std::string("\n  ") + named->second + " ", ""});
        // No file is given either, so this also shows that the unknown option is reported ahead of
        // the missing positional.
        expect({{name, "--frobnicate"}, 2, "", "melovra " + name + ": unknown option '--frobnicate' (see melovra " + name + " --help)"});
    }
}

}  // namespace

// Whatever finds the mistake — the argument library or the subcommand, before
// or after it looks at a file — a command line that cannot be carried out as
// given is a usage error: exit 2, one line, nothing written. None of these
// reaches a file: the tune named does not exist.
TEST(CommandLine, EveryUsageErrorExitsWithTwoAndOneLine) {
    const TempDir dir;
    // Only the names are made here; the folder and the pipe are created next, and the tune stays
    // absent.
    const std::string tune = (dir / "t.qsx").string(), folder = (dir / "folder").string(),
                      pipe = (dir / "pipe").string();
    // The folder and the pipe have to exist, because the refusals of --split-channels below depend
    // on what kind of thing the output path is.
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string out = (dir / "o.wav").string();
    // The number rows use spellings that common parsers accept: strtod takes nan, inf and 0x10,
    // and 0o10 and 0b1 are prefixes known from other languages. Each must be refused with the text
    // quoted back as given, even a single blank.
    const Case cases[] = {
        {{"picture", "a.png"}, 2, "", "melovra picture: picture takes two files: IN OUT (see melovra picture --help)"},
        {{"picture", "--stand-in", "0", "a", "b"}, 2, "", "melovra picture: --stand-in takes one file: OUT"},
        {{"picture", "a.png", ""}, 2, "", "melovra picture: FILES: an empty value"},
        {{"pack"}, 2, "", "melovra pack: give --exe and --out with the tunes, or --list (see melovra pack --help)"},
        {{"pack", "--list", ""}, 2, "", "melovra pack: --list: an empty value"},
        {{"render", tune, "-o", ""}, 2, "", "melovra render: --output: an empty value"},
        {{"render", "", "-o", out}, 2, "", "melovra render: TUNE: an empty value"},
        {{"compose", "s.score", "-o", ""}, 2, "", "melovra compose: --output: an empty value"},
        {{"import", "m.mod", "-o", ""}, 2, "", "melovra import: --output: an empty value"},
        {{"render", tune, "-o", "-", "--split-channels"},
         2,
         "",
         "melovra render: --split-channels writes one file per channel: -o - cannot"},
        {{"render", tune, "-o", "/dev/null", "--split-channels"},
         2,
         "",
         "melovra render: --split-channels: -o /dev/null is a character device"},
        {{"render", tune, "-o", folder, "--split-channels"},
         2,
         "",
         "melovra render: --split-channels: -o " + folder + " is a directory"},
        {{"render", tune, "-o", pipe, "--split-channels"},
         2,
         "",
         "melovra render: --split-channels: -o " + pipe + " is a pipe"},
        {{"render", tune, "-o", "sub/", "--split-channels"},
         2,
         "",
         "melovra render: --split-channels: -o sub/ names a folder"},
        {{"render", tune, "-o", out, "--seconds", "nan"},
         2,
         "",
         "melovra render: --seconds: 'nan' is not a number in decimal"},
        {{"render", tune, "-o", out, "--seconds", "-nan"},
         2,
         "",
         "melovra render: --seconds: '-nan' is not a number in decimal"},
        {{"render", tune, "-o", out, "--seconds", "inf"},
         2,
         "",
         "melovra render: --seconds: 'inf' is not a number in decimal"},
        {{"render", tune, "-o", out, "--seconds", "0x10"},
         2,
         "",
         "melovra render: --seconds: '0x10' is not a number in decimal"},
        {{"render", tune, "-o", out, "--loops", "0x2"},
         2,
         "",
         "melovra render: --loops: '0x2' is not a whole number in decimal"},
        {{"render", tune, "-o", out, "--loops", "2.5"},
         2,
         "",
         "melovra render: --loops: '2.5' is not a whole number in decimal"},
        {{"render", tune, "-o", out, "--loops", "1,000"},
         2,
         "",
         "melovra render: --loops: '1,000' is not a whole number in decimal"},
        {{"render", tune, "-o", out, "--stereo-separation", " "},
         2,
         "",
         "melovra render: --stereo-separation: ' ' is not a whole number in decimal"},
        {{"play", tune, "--seconds", "nan"}, 2, "", "melovra play: --seconds: 'nan' is not a number in decimal"},
        {{"play", tune, "--stereo-separation", "0x10"},
         2,
         "",
         "melovra play: --stereo-separation: '0x10' is not a whole number in decimal"},
        {{"trace", tune, "--ticks", "0o10"}, 2, "", "melovra trace: --ticks: '0o10' is not a whole number in decimal"},
        {{"trace", tune, "--rate", "0b1"}, 2, "", "melovra trace: --rate: '0b1' is not a whole number in decimal"},
    };
    for (const Case& c : cases) expect(c);
    // Many rows name this file as their output, so one that got as far as opening it would show
    // here.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(dir / "o-01.wav"));
    // Relative to the test's own working directory, which the command inherits, as the row with
    // sub/ gives no full path.
    EXPECT_FALSE(std::filesystem::exists("sub"));
}

// A number outside an option's range is refused in this program's words: the
// value as the user gave it (leading zeros dropped), then both ends as a person
// writes them, whatever type the option stores.
TEST(CommandLine, ARangeErrorNamesTheValueAndTheRange) {
    const TempDir dir;
    const std::string tune = (dir / "t.qsx").string(), out = (dir / "o.wav").string();
    // What each subcommand needs besides the option, none of it a file that exists.
    const std::map<std::string, std::vector<std::string>> rest = {
        {"render", {tune, "-o", out}}, {"play", {tune}}, {"trace", {tune}}, {"picture", {"o.rix"}}};
    // The last field is the middle of the message, between the option's name and the hint about
    // --help.
    struct RangeCase {
        std::string command, option, value, says;
    };
    // Several values lie just outside an end: 255 and 65536 for a range of 256 to 65535. 1e400 is
    // too large for a double, yet the message must still show it as typed. -1 begins with a dash
    // and must be taken as the option's value, not as another option.
    const RangeCase cases[] = {
        {"render", "--seconds", "3601", "3601 is out of range: 0.001 to 3600"},
        {"render", "--seconds", "0", "0 is out of range: 0.001 to 3600"},
        {"render", "--seconds", "1e400", "1e400 is out of range: 0.001 to 3600"},
        {"render", "--loops", "0", "0 is out of range: 1 to 1000"},
        {"render", "--loops", "01001", "1001 is out of range: 1 to 1000"},
        {"render", "--loops", "-1", "-1 is out of range: 1 to 1000"},
        {"render", "--stereo-separation", "0101", "101 is out of range: 0 to 100"},
        {"render", "--stereo-separation", "-1", "-1 is out of range: 0 to 100"},
        {"play", "--seconds", "3600.5", "3600.5 is out of range: 0.001 to 3600"},
        {"play", "--stereo-separation", "101", "101 is out of range: 0 to 100"},
        {"trace", "--ticks", "0", "0 is out of range: 1 to 10000000"},
        {"trace", "--rate", "255", "255 is out of range: 256 to 65535"},
        {"trace", "--rate", "65536", "65536 is out of range: 256 to 65535"},
        {"picture", "--stand-in", "04", "4 is out of range: 0 to 3"},
        {"picture", "--stand-in", "-1", "-1 is out of range: 0 to 3"},
    };
    for (const RangeCase& c : cases) {
        // The option goes last, after what the subcommand needs, as in: render TUNE -o OUT --loops
        // 0.
        std::vector<std::string> args = {c.command};
        args.insert(args.end(), rest.at(c.command).begin(), rest.at(c.command).end());
        args.insert(args.end(), {c.option, c.value});
        // With the closing newline in the expected text and a single newline allowed by expect(),
        // the prefix comparison becomes one of the whole line.
        expect(
            {args, 2, "",
             "melovra " + c.command + ": " + c.option + ": " + c.says + " (see melovra " + c.command + " --help)\n"});
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A leading zero is no octal prefix: each pair gives the same output.
TEST(CommandLine, NumbersAreDecimalWithLeadingZeros) {
    const TempDir dir;
    // Unlike in the tests above, the tune must exist here, because every run has to succeed and
    // give output to compare.
    const std::string tune = dir.write("T.QSX", melovra::test::busy_tune(4)).string();
    struct Pair {
        std::vector<std::string> padded, plain;  // "OUT" is the output file's place
        // Whether the output is read back from the file put in place of OUT or taken from stdout.
        bool to_file;
    };
    // The padded values would mostly still be valid if read as octal, so only the output can tell:
    // 010 would be 8 ticks instead of 10, and 010000 a rate of 4096, which is within the range.
    // One row also has a plus sign and blanks around the number.
    const Pair pairs[] = {
        {{"render", tune, "--seconds", "1", "--raw", "--stereo-separation", "050", "-o", "OUT"},
         {"render", tune, "--seconds", "1", "--raw", "--stereo-separation", "50", "-o", "OUT"},
         true},
        {{"render", tune, "--card", "sb", "--loops", "010", "--raw", "-o", "OUT"},
         {"render", tune, "--card", "sb", "--loops", "10", "--raw", "-o", "OUT"},
         true},
        {{"render", tune, "--seconds", "0010.50", "--raw", "-o", "OUT"},
         {"render", tune, "--seconds", "10.5", "--raw", "-o", "OUT"},
         true},
        {{"trace", tune, "--ticks", "010"}, {"trace", tune, "--ticks", "10"}, false},
        {{"trace", tune, "--ticks", "+012", "--rate", " 08000 "},
         {"trace", tune, "--ticks", "12", "--rate", "8000"},
         false},
        {{"trace", tune, "--ticks", "3", "--rate", "010000"},
         {"trace", tune, "--ticks", "3", "--rate", "10000"},
         false},
    };
    for (const Pair& p : pairs) {
        std::vector<std::string> outputs;
        // Padded first, so outputs[0] belongs to the padded line and outputs[1] to the plain one.
        for (const auto* args : {&p.padded, &p.plain}) {
            // The count of outputs so far numbers the files, out0 and then out1. With one shared
            // name, a second run that wrote nothing could be compared with the first run's file.
            const std::string out = (dir / ("out" + std::to_string(outputs.size()))).string();
            std::vector<std::string> line = *args;
            // Replaces only an argument that is exactly OUT. The trace lines have none and pass
            // unchanged.
            std::replace(line.begin(), line.end(), std::string("OUT"), out);
            const ToolRun r = run_tool(line);
            EXPECT_EQ(r.exit_code, 0) << line[0] << " " << line[3] << "\n" << r.err;
            if (p.to_file) {
                const auto bytes = read_bytes(out);
                outputs.emplace_back(bytes.begin(), bytes.end());
            } else {
                outputs.push_back(r.out);
            }
        }
        // Two empty outputs would be equal, so the comparison below means something only once
        // there is output.
        EXPECT_FALSE(outputs[0].empty()) << p.plain[0] << " " << p.plain[3];
        EXPECT_EQ(outputs[0], outputs[1]) << p.plain[0] << " " << p.plain[3] << " " << p.padded.back();
    }
}
