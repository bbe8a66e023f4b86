// Two names are one file exactly when writing to one writes the other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/file_identity.h"
#include "support/temp_dir.h"

using namespace melovra::files;
using melovra::test_support::TempDir;
namespace fs = std::filesystem;

TEST(FileIdentity, NamesOfOneFileAreOneAndOthersAreNot) {
    TempDir dir;
    const auto file = dir.write("file", "x");
    dir.write("other", "y");
    fs::create_directory(dir / "sub");
    fs::create_symlink(file, dir / "soft");
    fs::create_symlink(dir / "sub", dir / "folder_link");
    fs::create_hard_link(file, dir / "hard");

    struct Case {
        fs::path a, b;
        Links links_b;
        bool same;
    };
    const Case cases[] = {
        {file, dir / "soft", Links::follow, true},
        {file, dir / "hard", Links::follow, true},
        {file, dir / "sub" / ".." / "file", Links::follow, true},
        {file, dir / "other", Links::follow, false},
        // A name the program makes up is the name itself, not where a link there leads.
        {file, dir / "soft", Links::replace, false},
        {dir / "soft", dir / "soft", Links::replace, false},
        // Names still to be made: the folder that would hold them and the way on.
        {dir / "sub" / "new.wav", dir / "folder_link" / "new.wav", Links::follow, true},
        {dir / "sub" / "new.wav", dir / "." / "sub" / "new.wav", Links::replace, true},
        {dir / "shots" / "frame-000060.png", dir / "shots" / "." / "frame-000060.png", Links::replace, true},
        {dir / "shots" / "a" / ".." / "f.png", dir / "shots" / "f.png", Links::follow, true},
        {dir / "sub" / "new.wav", dir / "sub" / "new.WAV", Links::follow, false},
        {dir / "shots" / "f.png", dir / "sub" / "f.png", Links::follow, false},
        {"", "", Links::follow, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_file(identity_of(c.a), identity_of(c.b, c.links_b)), c.same) << c.a << " and " << c.b;
    }
    // A relative name is the same file as its absolute name.
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_TRUE(same_file(identity_of("sub/new.wav"), identity_of(dir / "sub" / "new.wav")));
    fs::current_path(here);
    // The file an open descriptor writes to.
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(same_file(identity_of_descriptor(fd), identity_of(dir / "hard")));
    ::close(fd);
}
