/*
 * Checks which paths the input reader takes and the exact words with which it refuses the rest.
 * The files are made in a temporary folder for each test. A refusal is compared as text, and a
 * path that is accepted gives "", so one string comparison shows both that a path was refused and
 * why.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_error.h"
#include "files/file_error_of.h"
#include "files/input_file.h"
#include "support/temp_dir.h"

using namespace melovra::files;
using melovra::test_support::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr InputKind small{"a thing", 1 << 20};

std::string error_of(const fs::path& path) {
    return melovra::files_test::file_error_of([&] { (void)read_input(path, small); });
}

}  // namespace

TEST(InputFile, ReadsARegularFileWhole) {
    TempDir dir;
    const auto file = dir.write("f", "contents");
    const auto bytes = read_input(file, small);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "contents");
    EXPECT_TRUE(read_input(dir.write("empty", ""), small).empty());
}

// Everything here is refused before a byte is read: an endless device and a
// sparse file of 2 GiB cost no memory and no time.
TEST(InputFile, RefusesAnythingButARegularFileWithinTheLimit) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    dir.write("plain", "x");
    // The pipe has no writer, so a plain blocking open for reading would hang the test here
    // instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    {
        std::ofstream(dir / "sparse").close();
        // The off_t operand matters: 2 << 30 is 2147483648, one more than a 32-bit int can hold.
        ASSERT_EQ(::truncate((dir / "sparse").c_str(), off_t{2} << 30), 0);
    }
    struct Case {
        fs::path path;
        std::string message;
    };
    // "plain" is a regular file, so a path that goes through it fails with the system's own
    // reason, not as a missing file.
    const Case cases[] = {
        {dir / "missing", "no such file"},
        {dir / "folder", "is a directory, not a file"},
        {dir / "fifo", "is a pipe, not a file"},
        {"/dev/zero", "is a character device, not a file"},
        {dir / "sparse", "2147483648 bytes, more than the 1 MiB a thing can be"},
        {dir / "plain" / "below", "cannot be read (Not a directory)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.path), c.path.string() + ": " + c.message);
    if (::geteuid() != 0) {  // root reads anything
        const auto locked = dir.write("locked", "x");
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(error_of(locked), locked.string() + ": cannot be read (Permission denied)");
    }
}
