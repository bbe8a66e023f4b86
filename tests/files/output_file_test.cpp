/*
 * Drives OutputFile, write_output and refuse_overwriting against real files, links, pipes, sockets
 * and devices, mostly inside a temporary folder of the test's own. A regular target is written
 * aside and takes its name only at commit, while a device or pipe is written in place. What may
 * not be written is refused with a FileError whose text starts with the path as it was given.
 * Links and Devices choose between following, replacing and refusing, and the later tests go
 * through those choices. The umask and the SIGPIPE handling belong to the whole process, so the
 * tests that change them put them back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/file_error.h"
#include "files/file_error_of.h"
#include "files/output_file.h"
#include "support/files.h"
#include "support/full_folder.h"
#include "support/temp_dir.h"

using namespace melovra::files;
using melovra::test_support::bytes_of;
using melovra::test_support::FullFolder;
using melovra::test_support::names_in;
using melovra::test_support::read_text;
using melovra::test_support::TempDir;
using melovra::test_support::write_text;
namespace fs = std::filesystem;

namespace {

ino_t inode(const fs::path& path) {
    // lstat, not stat: a link put in place of the node would show its own inode here instead of
    // that of the node it leads to.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Constructs the file and drops it without a commit, so the message comes from the checks made on
// opening, and "" means the name was accepted.
std::string error_of(const fs::path& path, Links links = Links::follow) {
    return melovra::files_test::file_error_of([&] { OutputFile out(path, links); });
}

}  // namespace

TEST(OutputFile, TheTargetChangesOnlyAtCommitAndAnAbandonedFileLeavesNothing) {
    TempDir dir;
    const auto target = dir.write("out.bin", "old");
    // The execute bit is one a newly made data file does not normally get, so finding it after the
    // replacement shows that the mode was taken over from the old file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    {
        // The block ends with no commit(), which leaves the removal of the temporary file to the
        // destructor.
        OutputFile out(target);
        out.write(bytes_of("new"));
        EXPECT_EQ(read_text(target), "old");
        ASSERT_EQ(names_in(dir.path()).size(), 2u);  // the target and one temporary file beside it
    }
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.bin"});

    write_output(target, bytes_of("new"));
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.bin"});
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);

    // A fixed mask makes the expected mode independent of the shell that runs the tests: 0666
    // without 022 is 0644.
    const mode_t mask = ::umask(022);
    write_output(dir / "fresh.bin", bytes_of("x"));
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "fresh.bin").permissions(), fs::perms(0644));
}

// The old file stays whole when the disk fills up, and the half-written new
// one is gone.
TEST(OutputFile, AWriteThatFailsForWantOfSpaceLeavesTheOldFile) {
    FullFolder full;
    write_text(full / "out.bin", "old");
    full.fill();
    // The size limit is the way to make the write fail where no folder of limited space is
    // mounted. It starts only after "old" is written, so the preparation is not caught by it.
    std::optional<melovra::test_support::FileSizeLimit> limit;
    if (!full.mounted()) limit.emplace();
    const std::string big(256 * 1024, 'n');
    EXPECT_THROW(write_output(full / "out.bin", bytes_of(big)), FileError);
    EXPECT_EQ(read_text(full / "out.bin"), "old");
    EXPECT_EQ(full.names(), std::vector<std::string>{"out.bin"});
}

TEST(OutputFile, DevicesAndPipesAreWrittenInPlaceAndNeverReplaced) {
    const ino_t null_inode = inode("/dev/null");
    write_output("/dev/null", bytes_of("gone"));
    EXPECT_EQ(inode("/dev/null"), null_inode);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    TempDir dir;
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string heard;
    // Opening a FIFO for writing waits for a reader and the reader's open waits for a writer, so
    // the two need separate threads. The reader stops at end of file, which comes when
    // write_output closes its end, and `heard` may be looked at only after the join.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        heard.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    write_output(fifo, bytes_of("through the pipe"));
    reader.join();
    EXPECT_EQ(heard, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // /dev/stdout in a pipeline: a link to "pipe:[N]", which is no path.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    write_output("/proc/self/fd/" + std::to_string(ends[1]), bytes_of("down the pipeline"));
    char got[32] = {};
    // The text is 17 bytes long and already lies in the pipe. Reading on to end of file would
    // hang, as ends[1] is still open here. The zeroed buffer ends the string for the comparison
    // below.
    EXPECT_EQ(::read(ends[0], got, sizeof got), 17);
    EXPECT_STREQ(got, "down the pipeline");
    ::close(ends[0]);
    ::close(ends[1]);

    // /dev/full opens like any device and fails each write with "no space", so the error must come
    // from write() and not from the constructor.
    const auto full = error_of("/dev/full");
    EXPECT_EQ(full, "");
    OutputFile out("/dev/full");
    EXPECT_THROW(out.write(bytes_of("x")), FileError);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(OutputFile, RefusesWhatItMustNotReplaceOrFollow) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    write_text(dir / "real", "kept");
    fs::create_symlink(dir / "real", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // The link leads to the real path of the running test binary, so the table reaches that file
    // both through /proc and through an ordinary link.
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir / "this test");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "sock").string();
    // The zeroed `addr` supplies the terminating NUL; the path has to be shorter than sun_path.
    std::copy(socket_path.begin(), socket_path.end(), addr.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The master side of a pseudo-terminal. Its slave, named by ptsname() in the table, can be
    // opened only after grantpt and unlockpt. O_NOCTTY keeps it from becoming the controlling
    // terminal of the tests.
    int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);

    struct Case {
        fs::path path;
        Links links;
        std::string message;
    };
    const Case cases[] = {
        {dir / "folder", Links::follow, "is a directory; not replaced"},
        {dir / "sock", Links::follow, "is a socket; not replaced"},
        {dir / "dangling", Links::follow, "is a link to nothing usable"},
        {dir / "link", Links::refuse, "is a link; not followed"},
        {dir / "no" / "such" / "folder", Links::follow, "cannot create (No such file or directory)"},
        {::ptsname(terminal), Links::follow, "is a terminal"},
        {"", Links::follow, "an empty name is no file"},
        {"/proc/self/exe", Links::follow, "is this program's own file; not replaced"},
        {dir / "this test", Links::follow, "is this program's own file; not replaced"},
    };
    for (const Case& c : cases) {
        const std::string error = error_of(c.path, c.links);
        // rfind from position 0 can match only at the start, so this asks for the user's own
        // spelling of the name in front. For the empty name the error starts with ": ".
        EXPECT_EQ(error.rfind(c.path.string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_EQ(read_text(dir / "real"), "kept");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_socket(dir / "sock"));
    ::close(sock);
    ::close(terminal);

    // A link the user named leads to the file that is replaced; the link stays.
    write_output(dir / "link", bytes_of("new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_text(dir / "real"), "new");
}

TEST(OutputFile, AnOutputThatIsAnInputIsRefusedThroughLinks) {
    TempDir dir;
    const auto input = dir.write("in", "source");
    fs::create_symlink(input, dir / "soft");
    fs::create_hard_link(input, dir / "hard");
    // The first input does not exist, so the search has to go past it to find the match. The
    // message names the input and not the link: "soft" is reported as being the input "in".
    const std::vector<fs::path> inputs{dir / "other", input};
    for (const char* name : {"in", "soft", "hard"}) {
        try {
            refuse_overwriting(dir / name, inputs);
            ADD_FAILURE() << name;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("is the input " + input.string() + " itself"), std::string::npos) << e.what();
        }
    }
    // Neither "new" nor "other" exists, and two missing files with different names must not count
    // as one.
    EXPECT_NO_THROW(refuse_overwriting(dir / "new", inputs));
    EXPECT_EQ(read_text(input), "source");
}

// A name the program makes up (Links::replace): whatever link is there gives
// way to the new file, wherever it leads, and nothing but a regular file or a
// link is replaced.
TEST(OutputFile, ANameOfTheProgramsOwnReplacesALinkAndNeverFollowsIt) {
    TempDir dir;
    write_text(dir / "victim", "kept");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path leads_to;  // the link's target; empty: the name is no link
    };
    const Case replaced[] = {
        {"to_file", dir / "victim"}, {"to_pipe", dir / "pipe"},  // never opened, so nothing waits for a reader
        {"to_device", "/dev/null"},  {"to_nothing", dir / "nowhere"}, {"to_folder", dir.path()}, {"plain", ""},
    };
    for (const Case& c : replaced) {
        const auto name = dir / c.name;
        if (c.leads_to.empty())
            write_text(name, "old");
        else
            fs::create_symlink(c.leads_to, name);
        write_output(name, bytes_of("shot"), Links::replace);
        // Reading the text back would also succeed had the write gone through the link, so the
        // name itself is checked for no longer being one.
        EXPECT_FALSE(fs::is_symlink(name)) << c.name;
        EXPECT_EQ(read_text(name), "shot") << c.name;
    }
    EXPECT_EQ(read_text(dir / "victim"), "kept");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    fs::create_directory(dir / "folder");
    for (const char* refused : {"pipe", "folder"}) {
        const std::string error = error_of(dir / refused, Links::replace);
        EXPECT_NE(error.find("; not replaced"), std::string::npos) << refused << ": " << error;
    }
    // The same device is accepted under Links::follow, as the /dev/null test above shows; only a
    // name to be replaced makes it an error.
    EXPECT_NE(error_of("/dev/null", Links::replace).find("is a character device; not replaced"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

// A pipe whose reader has gone fails the write (SIGPIPE ignored, as the mains
// do) with its own error, which says so.
TEST(OutputFile, APipeWhoseReaderHasGoneIsReaderGone) {
    const auto old = std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // The reading end is closed before this, so the first write already finds no reader. With
    // SIGPIPE ignored that write returns EPIPE instead of ending the test process.
    OutputFile out("/proc/self/fd/" + std::to_string(ends[1]));
    try {
        out.write(bytes_of("nobody hears"));
        ADD_FAILURE() << "written";
    } catch (const ReaderGone& e) {
        EXPECT_NE(std::string(e.what()).find(": cannot write: the pipe's reader has gone"), std::string::npos)
            << e.what();
    }
    ::close(ends[1]);
    std::signal(SIGPIPE, old);
}

// Where the name is not the user's choice: a device or a pipe is refused
// without being opened (a pipe with no reader would block the open for ever),
// and so is one reached through a link.
TEST(OutputFile, WithDevicesRefusedOnlyARegularFileIsWritten) {
    TempDir dir;
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "to-null");
    fs::create_symlink(fifo, dir / "to-fifo");
    const ino_t null_inode = inode("/dev/null");
    struct Case {
        fs::path path;
        std::string message;
    };
    const Case cases[] = {
        {fifo, "is a pipe; not replaced"},
        {"/dev/null", "is a character device; not replaced"},
        {dir / "to-null", "is a character device; not replaced"},
        {dir / "to-fifo", "is a pipe; not replaced"},
    };
    for (const Case& c : cases) {
        const std::string error =
            melovra::files_test::file_error_of([&] { OutputFile out(c.path, Links::follow, Devices::refuse); });
        // The whole message is compared: it gives the name as passed, such as "to-null", but the
        // kind of what the link leads to.
        EXPECT_EQ(error, c.path.string() + ": " + c.message) << c.path;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(inode("/dev/null"), null_inode);
    // An exact listing, so a temporary file left behind by a refusal would show.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"fifo", "to-fifo", "to-null"}));

    // The strictest pair of choices still lets a new regular file through.
    write_output(dir / "file", bytes_of("written"), Links::refuse, Devices::refuse);
    EXPECT_EQ(read_text(dir / "file"), "written");
}
