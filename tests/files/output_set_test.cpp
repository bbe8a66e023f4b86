// Files that make one output together: every name checked before anything
// is written, and all of them put in place or none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "files/file_error_of.h"
#include "files/output_set.h"
#include "support/files.h"
#include "support/full_folder.h"
#include "support/temp_dir.h"

using namespace melovra::files;
using namespace melovra::test_support;
namespace fs = std::filesystem;

namespace {

// Writes `text` into file i of the set and completes it aside.
void complete(OutputSet& set, size_t i, std::string_view text) {
    OutputFile file = set.take(i);
    file.write(bytes_of(text));
    file.commit();
}

}  // namespace

TEST(OutputSet, NothingChangesUntilEveryFileIsCompleteThenAllDo) {
    TempDir dir;
    write_text(dir / "a", "old a");
    write_text(dir / "b", "old b");
    {
        OutputSet set({dir / "a", dir / "b", dir / "c"}, {});
        complete(set, 0, "new a");
        complete(set, 1, "new b");
        EXPECT_THROW(set.commit(), FileError);  // c is still to be written
        EXPECT_EQ(read_text(dir / "a"), "old a");
        EXPECT_FALSE(fs::exists(dir / "c"));
        complete(set, 2, "new c");
        EXPECT_EQ(read_text(dir / "b"), "old b");
        set.commit();
    }
    EXPECT_EQ(read_text(dir / "a"), "new a");
    EXPECT_EQ(read_text(dir / "b"), "new b");
    EXPECT_EQ(read_text(dir / "c"), "new c");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "b", "c"}));

    // Something planted under a name while the files were written: none is
    // put in place.
    {
        OutputSet set({dir / "a", dir / "d"}, {});
        complete(set, 0, "newer a");
        complete(set, 1, "new d");
        fs::create_directories(dir / "d");
        const std::string error = melovra::files_test::file_error_of([&] { set.commit(); });
        EXPECT_EQ(error, (dir / "d").string() + ": is a directory now; not replaced, and nothing put in place");
    }
    EXPECT_EQ(read_text(dir / "a"), "new a");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// However the work ends before commit() — a file abandoned, an error, a stop —
// the old files are as they were and no new or temporary one is left.
TEST(OutputSet, AnUnfinishedSetLeavesTheOldFilesAndNothingElse) {
    TempDir dir;
    write_text(dir / "a", "old a");
    {
        OutputSet set({dir / "a", dir / "b", dir / "c"}, {});
        complete(set, 0, "new a");
        complete(set, 1, "new b");
        OutputFile c = set.take(2);
        c.write(bytes_of("half of c"));
        EXPECT_EQ(names_in(dir.path()).size(), 4u);  // a and the three temporary files
    }
    EXPECT_EQ(read_text(dir / "a"), "old a");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a"});

    FullFolder full;
    write_text(full / "a", "old a");
    write_text(full / "b", "old b");
    full.fill();
    std::optional<melovra::test_support::FileSizeLimit> limit;
    if (!full.mounted()) limit.emplace();
    const std::string big(256 * 1024, 'n');
    {
        OutputSet set({full / "a", full / "b"}, {});
        OutputFile a = set.take(0);
        EXPECT_THROW(a.write(bytes_of(big)), FileError);
    }
    EXPECT_EQ(read_text(full / "a"), "old a");
    EXPECT_EQ(read_text(full / "b"), "old b");
    EXPECT_EQ(full.names(), (std::vector<std::string>{"a", "b"}));
}

// Each refused before a file is made: the folder holds what it held.
TEST(OutputSet, RefusesNamesThatAreNotEachAFileOfItsOwn) {
    TempDir dir;
    write_text(dir / "one", "kept one");
    write_text(dir / "input", "the input");
    fs::create_symlink("one", dir / "two");  // one member a link to another
    fs::create_symlink(dir / "input", dir / "soft");
    fs::create_hard_link(dir / "one", dir / "hard");  // two names of one file
    fs::create_hard_link(dir / "input", dir / "input-hard");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "folder-link");  // another way into the folder
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::vector<fs::path> inputs{dir / "input"};
    struct Case {
        std::vector<fs::path> paths;
        std::string message;
    };
    const Case cases[] = {
        {{dir / "one", dir / "two"}, (dir / "two").string() + ": is a link; not followed; nothing written"},
        {{dir / "new", dir / "soft"},
         (dir / "soft").string() + ": is the input " + (dir / "input").string() + " itself; nothing written"},
        {{dir / "one", dir / "hard"},
         (dir / "hard").string() + ": is the same file as " + (dir / "one").string() + "; nothing written"},
        {{dir / "one", dir / "." / "one"},
         (dir / "." / "one").string() + ": is the same file as " + (dir / "one").string() + "; nothing written"},
        {{dir / "folder" / "new", dir / "folder-link" / "new"},
         (dir / "folder-link" / "new").string() + ": is the same file as " + (dir / "folder" / "new").string() +
             "; nothing written"},
        {{dir / "new", dir / "input-hard"},
         (dir / "input-hard").string() + ": is the input " + (dir / "input").string() + " itself; nothing written"},
        {{dir / "new", dir / "folder"}, (dir / "folder").string() + ": is a directory; not replaced; nothing written"},
        {{dir / "new", dir / "fifo"}, (dir / "fifo").string() + ": is a pipe; not replaced; nothing written"},
        {{dir / "new", "/dev/null"}, "/dev/null: is a character device; not replaced; nothing written"},
        {{dir / "new", ""}, ": an empty name is no file; nothing written"},
    };
    const auto before = names_in(dir.path());
    for (const Case& c : cases) {
        const std::string error = melovra::files_test::file_error_of([&] { OutputSet set(c.paths, inputs); });
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(names_in(dir.path()), before) << c.message;
    }
    EXPECT_EQ(read_text(dir / "one"), "kept one");
    EXPECT_EQ(read_text(dir / "input"), "the input");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}
