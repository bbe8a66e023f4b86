// What the subcommands do with files a careless user hands them: an output
// that is an input, a full disk, a link where a file is written, a device, an
// endless or huge input, a stop signal in the middle of a render.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "import/mod_writer.h"
#include "output/tunes.h"
#include "pictures/png_io.h"
#include "pictures/stand_in.h"
#include "support/files.h"
#include "support/full_folder.h"
#include "support/little_endian.h"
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

// One instrument and a single row are enough for compose to accept the score and write a tune.
constexpr const char* tiny_score = R"(title "Tiny"
channels 4
instrument 1 "Tick"
  base C-3 length 0.05
  layer noise highpass 6000
end
pattern a
00 | C-2 01 ... | --- .. ... | --- .. ... | --- .. ...
end
order a
)";

// One note in one pattern, enough for import to succeed. A loop length of one word is how a MOD
// marks a sample that does not loop.
std::vector<uint8_t> small_module() {
    ModSpec m;
    m.title = "small";
    m.orders = {0};
    m.add_pattern()[0] = ModCell{.period = 428, .sample = 1, .effect = 0, .param = 0};
    m.samples[0] = ModSample{.name = "square", .data = std::vector<int8_t>(64, 40), .finetune = 0, .volume = 64, .loop_start_words = 0, .loop_length_words = 1};
    return write_mod(m);
}

// What the command writes to standard output when that is a pipe, as in
// `melovra render T -o /dev/stdout | aplay`; stderr is dropped.
std::string piped_output(const std::vector<std::string>& args) {
    // Each part is quoted because the line goes through the shell, where a space or a special
    // character in a path would otherwise split or change it.
    std::string command = test_support::shell_quoted(MELOVRA_TOOL_PATH);
    for (const auto& a : args) command += " " + test_support::shell_quoted(a);
    command += " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    // A pipe that cannot be opened gives an empty string, which the caller sees as a mismatch with
    // the expected bytes. The command's exit status is not reported either.
    if (!pipe) return out;
    char block[4096];
    // Appending by count keeps zero bytes, which binary output is full of; treating the block as a
    // C string would cut it short.
    for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
    ::pclose(pipe);
    return out;
}

// One subcommand that writes a file: its input and its command line for an
// output path. For `pack --extract` the output is the entry T.QSX in the
// folder the path names.
struct Writer {
    // More than a label: the tests compare it with "pack --extract" to pick out the writer that
    // takes a folder, so renaming that entry changes what they check.
    std::string name;
    // The file the output is made to collide with. For pack it is the program, not the tune being
    // packed.
    fs::path input;
    // Builds the whole command line after the tool's name, so a test can aim the same command at
    // any path.
    std::function<std::vector<std::string>(const fs::path& out)> args;
};

// Gives each test a folder with one valid input for every subcommand that writes a file, so that a
// failing run can be put down to the output it was given.
class SafeFiles : public ::testing::Test {
protected:
    // The order matters at the end: pack reads the program and the tune from disk and writes into
    // x, so all three must exist first. The check on it is an EXPECT because googletest's ASSERT
    // macros return from the function, which a constructor does not allow.
    SafeFiles() {
        write_bytes(tune_, test::busy_tune(4));
        write_text(score_, tiny_score);
        write_bytes(module_, small_module());
        write_png(png_, 320, 200, stand_in_scene(0));
        write_bytes(exe_, archive_test::mz_program(2000));
        fs::create_directories(dir_ / "x");
        const ToolRun packed = run_tool("pack", {"--exe", exe_.string(), "--out", packed_.string(), tune_.string()});
        EXPECT_EQ(packed.exit_code, 0) << packed.err;
    }

    // The lambdas copy the path strings they need, since the local ones are gone by the time a
    // test calls them. A writer added here is picked up by every test that loops over the list, so
    // its command must be able to succeed with a good output path.
    std::vector<Writer> writers() const {
        const std::string tune = tune_.string();
        return {
            {"render", tune_, [=](const fs::path& o) { return std::vector<std::string>{"render", tune, "--seconds", "1", "-o", o.string()}; }},
            {"render --raw", tune_, [=](const fs::path& o) { return std::vector<std::string>{"render", tune, "--seconds", "1", "--raw", "-o", o.string()}; }},
            {"compose", score_, [=, s = score_.string()](const fs::path& o) { return std::vector<std::string>{"compose", s, "-o", o.string()}; }},
            {"import", module_, [=, m = module_.string()](const fs::path& o) { return std::vector<std::string>{"import", m, "-o", o.string()}; }},
            {"picture", png_, [=, p = png_.string()](const fs::path& o) { return std::vector<std::string>{"picture", p, o.string()}; }},
            {"pack", exe_, [=, e = exe_.string()](const fs::path& o) { return std::vector<std::string>{"pack", "--exe", e, "--out", o.string(), tune}; }},
            {"pack --extract", packed_, [=, p = packed_.string()](const fs::path& o) {
                 // Extraction names a folder, so only the parent of the given path is used. The
                 // file lands on that path only if its last part is T.QSX, the name of the
                 // archive's entry.
                 return std::vector<std::string>{"pack", "--list", p, "--extract", o.parent_path().string()};
             }},
        };
    }

    // Declared first because the paths below are built from it as they are initialised.
    TempDir dir_;
    fs::path tune_ = dir_ / "T.QSX", score_ = dir_ / "s.score", module_ = dir_ / "m.mod", png_ = dir_ / "p.png", exe_ = dir_ / "prog.exe";
    // It needs a folder of its own, as the tune already has the name T.QSX in the main one.
    // Sharing the entry's name means that extracting into x would overwrite the archive being
    // read.
    fs::path packed_ = dir_ / "x" / "T.QSX";  // a program with its archive, named as the one entry it holds
};

}  // namespace

TEST_F(SafeFiles, AnOutputThatIsTheInputIsRefusedAndTheInputKept) {
    for (const Writer& w : writers()) {
        const auto before = read_bytes(w.input);
        // Each writer gets its own two folders, and the links keep the input's file name.
        // Extraction needs that: it writes T.QSX into whichever folder it is given, so a link
        // under another name would not be in its way.
        const fs::path soft = dir_ / ("soft " + w.name), hard = dir_ / ("hard " + w.name);
        fs::create_directories(soft);
        fs::create_directories(hard);
        fs::create_symlink(w.input, soft / w.input.filename());
        fs::create_hard_link(w.input, hard / w.input.filename());
        // Three names for one file: its own path, a symbolic link and a hard link. Comparing path
        // strings would catch just the first, and resolving symbolic links would still miss the
        // hard one.
        for (const fs::path& out : {w.input, soft / w.input.filename(), hard / w.input.filename()}) {
            const ToolRun r = run_tool(w.args(out));
            EXPECT_EQ(r.exit_code, 1) << w.name << " " << out;
            // Either wording counts, since extraction turns down a symbolic link for being a link,
            // before it matters where the link leads.
            const bool refused = r.err.find("itself; nothing written") != std::string::npos || r.err.find("is a link; not followed") != std::string::npos;
            EXPECT_TRUE(refused) << w.name << ": " << r.err;
            if (w.name != "pack --extract") {
                EXPECT_EQ(line_count(r.err), 1u) << r.err;
            }
            EXPECT_EQ(read_bytes(w.input), before) << w.name << " " << out;
        }
    }
}

// The command never writes over the executable it runs from, by its own
// name or a hard link's (a symbolic one is followed to it, or refused as an
// extraction's link): a copy of it runs here, so that a failure costs only
// the copy.
TEST_F(SafeFiles, NoWriterReplacesTheCommandItself) {
    const fs::path self = dir_ / "self" / "melovra";
    fs::create_directories(self.parent_path());
    fs::copy_file(MELOVRA_TOOL_PATH, self);
    const auto before = read_bytes(self);
    for (const Writer& w : writers()) {
        // Named T.QSX so that the extracted entry falls on the link as well.
        const fs::path hard = dir_ / ("self " + w.name) / "T.QSX";
        fs::create_directories(hard.parent_path());
        fs::create_hard_link(self, hard);
        std::vector<fs::path> outs{hard};
        // Extraction can only write an entry's name, T.QSX here, so it cannot be aimed at a file
        // called melovra.
        if (w.name != "pack --extract") outs.push_back(self);
        for (const fs::path& out : outs) {
            std::string command = test_support::shell_quoted(self.string());
            for (const auto& a : w.args(out)) command += " " + test_support::shell_quoted(a);
            // std::system returns a wait status that has to be unpacked first. Asking for exactly
            // 1 tells a refusal from a copy that could not be started, for which the shell reports
            // 126 or 127.
            const int status = std::system((command + " >/dev/null 2>&1").c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << w.name << " " << out << ": " << status;
            EXPECT_TRUE(read_bytes(self) == before) << w.name << " " << out;
        }
    }
}

TEST_F(SafeFiles, AWriteOntoAFullDiskLeavesTheOldFileAndNoTemporaryOne) {
    for (const Writer& w : writers()) {
        FullFolder full;
        // The old file has to go in before the space is used up, as there would be no room for it
        // afterwards. A command that truncated its output before writing would lose these three
        // bytes.
        write_text(full / "T.QSX", "old");
        full.fill();
        const ToolRun r = run_tool_after(full.shell_prefix(), w.args(full / "T.QSX"));
        EXPECT_EQ(r.exit_code, 1) << w.name;
        EXPECT_NE(r.err.find("T.QSX: cannot write"), std::string::npos) << w.name << ": " << r.err;
        EXPECT_EQ(test_support::read_text(full / "T.QSX"), "old") << w.name;
        // Only the old file may remain; a temporary file left by the failed write would be a
        // second name.
        EXPECT_EQ(full.names(), std::vector<std::string>{"T.QSX"}) << w.name;
    }
}

// /dev/full fails every write: the device stays, whatever failed on it.
TEST_F(SafeFiles, ADeviceOutputIsWrittenInPlaceAndNeverReplaced) {
    for (const char* device : {"/dev/null", "/dev/full"}) {
        struct stat before {};
        ASSERT_EQ(::stat(device, &before), 0);
        // /dev/null takes everything, so the command must succeed there; /dev/full answers each
        // write with "No space left on device", so it must fail.
        const bool fails = std::string(device) == "/dev/full";
        for (const Writer& w : writers()) {
            // Extraction would use the parent of the path, which is /dev itself, as its folder.
            if (w.name == "pack --extract") continue;
            const ToolRun r = run_tool(w.args(device));
            EXPECT_EQ(r.exit_code, fails ? 1 : 0) << w.name << ": " << r.err;
            if (fails) {
                EXPECT_NE(r.err.find("/dev/full: cannot write (No space left on device)"), std::string::npos) << w.name << ": " << r.err;
            }
            struct stat after {};
            ASSERT_EQ(::stat(device, &after), 0);
            // A file renamed over the device would have another inode. The mode is compared as
            // well, so a change of type or permissions on the same node would also show.
            EXPECT_EQ(after.st_ino, before.st_ino) << w.name;
            EXPECT_TRUE(S_ISCHR(after.st_mode)) << w.name;
            EXPECT_EQ(after.st_mode, before.st_mode) << w.name;
        }
    }
    // A PNG made from a record, onto the device through a link with a PNG's name.
    const std::string rix = (dir_ / "s.rix").string(), link = (dir_ / "full.png").string();
    // Makes the record that the next command turns into a PNG.
    ASSERT_EQ(run_tool({"picture", "--stand-in", "1", rix}).exit_code, 0);
    fs::create_symlink("/dev/full", link);
    const ToolRun png = run_tool({"picture", rix, link});
    EXPECT_EQ(png.exit_code, 1);
    // The message carries the link's name as given on the command line, not /dev/full.
    EXPECT_EQ(png.err, "melovra: " + link + ": cannot write (No space left on device)\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    const ToolRun folder = run_tool({"render", tune_.string(), "--seconds", "1", "-o", dir_.path().string()});
    EXPECT_EQ(folder.exit_code, 1);
    EXPECT_EQ(folder.err, "melovra: " + dir_.path().string() + ": is a directory; not replaced\n");
}

TEST_F(SafeFiles, PlantedLinksAreNotFollowed) {
    const auto victim = dir_.write("victim", "untouched");
    // Stands where a temporary file for o.exe might be created. If pack opened that name and
    // followed the link, the victim would be overwritten.
    fs::create_symlink(victim, dir_ / "o.exe.partial");
    const ToolRun packed = run_tool("pack", {"--exe", exe_.string(), "--out", (dir_ / "o.exe").string(), tune_.string()});
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
    // symlink_status looks at the entry itself, so this also fails if o.exe has ended up as a link
    // to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "o.exe")));
    EXPECT_EQ(test_support::read_text(victim), "untouched");

    // Two entries; the folder already holds a link under the first one's name.
    write_bytes(dir_ / "U.QSX", test::busy_tune(4));
    const fs::path two = dir_ / "two.exe", into = dir_ / "into";
    ASSERT_EQ(run_tool("pack", {"--exe", exe_.string(), "--out", two.string(), tune_.string(), (dir_ / "U.QSX").string()}).exit_code, 0);
    fs::create_directories(into);
    fs::create_symlink(victim, into / "T.QSX");
    // The blocked entry makes the exit code 1 but does not stop the run: U.QSX is still extracted,
    // byte for byte, as checked below.
    const ToolRun extracted = run_tool("pack", {"--list", two.string(), "--extract", into.string()});
    EXPECT_EQ(extracted.exit_code, 1);
    EXPECT_EQ(extracted.err, "melovra: " + (into / "T.QSX").string() + ": is a link; not followed (\"T.QSX\" not extracted)\n");
    EXPECT_TRUE(fs::is_symlink(into / "T.QSX"));
    EXPECT_EQ(test_support::read_text(victim), "untouched");
    EXPECT_EQ(read_bytes(into / "U.QSX"), read_bytes(dir_ / "U.QSX"));
}

// Each reader, on each kind of input it must refuse: the same words for the
// same mistake everywhere, one line, exit 1, before anything is read.
TEST_F(SafeFiles, EveryReaderRefusesWhatIsNotAFileOfItsSizeTheSameWay) {
    fs::create_directories(dir_ / "folder");
    write_text(dir_ / "sparse", "");
    // Stretches the empty file to 2 * 2^30 = 2147483648 bytes. On most Linux file systems the hole
    // takes no disk space, so the size can be tested cheaply.
    ASSERT_EQ(::truncate((dir_ / "sparse").c_str(), off_t{2} << 30), 0);
    const std::string out = (dir_ / "out").string(), exe = exe_.string();
    // One entry for each place where a command takes an input file; pack has three, the program, a
    // tune and an archive to list. A new reader belongs here so that it is held to the same
    // messages.
    const std::vector<std::function<std::vector<std::string>(const std::string&)>> readers = {
        [](const std::string& in) { return std::vector<std::string>{"info", in}; },
        [](const std::string& in) { return std::vector<std::string>{"trace", in}; },
        [&](const std::string& in) { return std::vector<std::string>{"render", in, "-o", out}; },
        [&](const std::string& in) { return std::vector<std::string>{"compose", in, "-o", out}; },
        [&](const std::string& in) { return std::vector<std::string>{"import", in, "-o", out}; },
        [&](const std::string& in) { return std::vector<std::string>{"picture", in, out}; },
        [&](const std::string& in) { return std::vector<std::string>{"pack", "--exe", in, "--out", out}; },
        [&](const std::string& in) { return std::vector<std::string>{"pack", "--exe", exe, "--out", out, in}; },
        [&](const std::string& in) { return std::vector<std::string>{"pack", "--list", in}; },
    };
    // The device is endless, so a command that tried to read it whole would not finish. The last
    // text stops before the limit, which this test leaves unchecked.
    const std::pair<std::string, std::string> inputs[] = {
        {(dir_ / "missing").string(), "no such file"},
        {(dir_ / "folder").string(), "is a directory, not a file"},
        {"/dev/zero", "is a character device, not a file"},
        {(dir_ / "sparse").string(), "2147483648 bytes, more than the "},
    };
    for (const auto& reader : readers) {
        for (const auto& [in, reason] : inputs) {
            const auto args = reader(in);
            const ToolRun r = run_tool(args);
            EXPECT_EQ(r.exit_code, 1) << args[0] << " " << in;
            // rfind with position 0 tests for a prefix: the line must open with the tool's name,
            // the path as given and the reason.
            EXPECT_EQ(r.err.rfind("melovra: " + in + ": " + reason, 0), 0u) << args[0] << ": " << r.err;
            EXPECT_EQ(line_count(r.err), 1u) << r.err;
        }
    }
    // Checked once after all the runs, since no reader may have created the shared output path
    // along the way.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(SafeFiles, ADashIsStandardOutput) {
    const std::string tune = tune_.string(), file = (dir_ / "file").string();
    struct Case {
        std::vector<std::string> args;  // the output's name to follow
    };
    // The output's name is appended to each list, so an option that takes it must come last. The
    // render uses --raw because a WAV would differ: its header holds real sizes in a file and
    // placeholders in a stream.
    const Case cases[] = {
        {{"render", tune, "--seconds", "1", "--raw", "-o"}},
        {{"compose", score_.string(), "-o"}},
        {{"import", module_.string(), "-o"}},
        {{"picture", png_.string()}},
        {{"picture", "--stand-in", "2"}},
        {{"pack", "--exe", exe_.string(), tune, "--out"}},
    };
    for (const Case& c : cases) {
        auto to_file = c.args, to_stdout = c.args;
        to_file.push_back(file);
        to_stdout.push_back("-");
        // The run to a file comes first and gives the reference that both forms of standard output
        // are compared with.
        ASSERT_EQ(run_tool(to_file).exit_code, 0) << c.args[0];
        const ToolRun r = run_tool(to_stdout);
        EXPECT_EQ(r.exit_code, 0) << c.args[0] << ": " << r.err;
        const auto expected = read_bytes(file);
        EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), expected) << c.args[0];
        EXPECT_FALSE(fs::exists(dir_ / "-"));
        // Named as a link to the pipe: the same bytes, and the line saying
        // what was written stays out of them.
        auto to_dev_stdout = c.args;
        to_dev_stdout.push_back("/dev/stdout");
        const std::string piped = piped_output(to_dev_stdout);
        EXPECT_EQ(std::vector<uint8_t>(piped.begin(), piped.end()), expected) << c.args[0];
    }

    // A stream's WAV header cannot wait for the length: it says the most RIFF can.
    const ToolRun wav = run_tool({"render", tune, "--seconds", "1", "-o", "-"});
    ASSERT_EQ(wav.exit_code, 0) << wav.err;
    const std::vector<uint8_t> bytes(wav.out.begin(), wav.out.end());
    // One second at 22727 Hz in 8-bit stereo is 45454 bytes after the 44 of the header. The length
    // is right even though the header's two size fields do not state it.
    ASSERT_EQ(bytes.size(), 44u + 2 * 22727);
    EXPECT_EQ(test_support::le32(bytes, 4), 0xFFFF'FFFFu);
    EXPECT_EQ(test_support::le32(bytes, 40), 0xFFFF'FFFFu);
    EXPECT_NE(wav.err.find("-: 1.00 s"), std::string::npos) << wav.err;  // the summary goes to stderr
}

// Binary data never goes to a terminal, whichever way it is named.
TEST_F(SafeFiles, ATerminalIsRefusedAsTheOutput) {
    // O_NOCTTY keeps the new terminal from becoming the test's controlling one. This end stays
    // open until the loop is done, because closing it hangs up the other end, which the commands
    // are given.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
    // at once. The other end can be opened only after grantpt and unlockpt.
    const std::string pts = ::ptsname(terminal), err = (dir_ / "err").string();
    const std::vector<std::vector<std::string>> cases = {
        {MELOVRA_TOOL_PATH, "render", tune_.string(), "--seconds", "1", "-o", "-"},
        {MELOVRA_TOOL_PATH, "compose", score_.string(), "-o", "-"},
        {MELOVRA_TOOL_PATH, "import", module_.string(), "-o", "/dev/stdout"},
        {MELOVRA_TOOL_PATH, "render", tune_.string(), "--seconds", "1", "--raw", "-o", pts},
    };
    for (const auto& args : cases) {
        // Without this, a message left by the previous case could satisfy the check for this one.
        std::filesystem::remove(err);
        const pid_t pid = test_support::spawn_quietly(args, {}, pts, err);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(test_support::wait_for_exit(pid), 1) << args[1];
        EXPECT_NE(test_support::read_text(err).find("is a terminal; binary data is not written to one"), std::string::npos)
            << test_support::read_text(err);
    }
    ::close(terminal);
}

TEST_F(SafeFiles, ARenderStoppedBySignalLeavesTheOldFileOrNone) {
    // Both signals are tried with and without an old file in place, four renders in all.
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const bool existing : {true, false}) {
            // A folder apart from the inputs, so that whatever is found in it came from this
            // render or is the old file.
            TempDir out_dir;
            const fs::path out = out_dir / "out.wav";
            if (existing) write_text(out, "old");
            // An hour of sound keeps the render busy long enough for the signal to arrive in the
            // middle of it.
            const pid_t pid = test_support::spawn_quietly({MELOVRA_TOOL_PATH, "render", tune_.string(), "--seconds", "3600", "-o", out.string()});
            ASSERT_GT(pid, 0);
            // Under way: its file, written aside, holds a second of sound.
            const bool started = test_support::wait_until([&] {
                // The output's own name is skipped, so only the file written aside counts. One
                // second of 8-bit stereo is 45454 bytes, a little under the threshold.
                for (const auto& e : fs::directory_iterator(out_dir.path()))
                    if (e.path() != out && fs::file_size(e.path()) > 50'000) return true;
                return false;
            });
            ::kill(pid, signal);
            // Not an ASSERT, and checked after the signal is sent: even if the render was slow to
            // start, it is stopped and waited for and does not outlive the test.
            EXPECT_TRUE(started);
            // The shell's convention for death by signal: 130 for SIGINT (2) and 143 for SIGTERM
            // (15).
            EXPECT_EQ(test_support::wait_for_exit(pid), 128 + signal);
            if (existing) {
                EXPECT_EQ(test_support::read_text(out), "old");
            }
            size_t files = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(out_dir.path())) ++files;
            // One entry is the old file and none means a clean folder, so in both cases the file
            // written aside must be gone.
            EXPECT_EQ(files, existing ? 1u : 0u) << signal;
        }
    }
}
