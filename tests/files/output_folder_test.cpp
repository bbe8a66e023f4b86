/*
 * Exercises OutputFolder, which gathers files aside and puts them at the target as one folder on
 * commit(). The main test lays something at the target, writes two files with fill(), commits, and
 * compares the whole tree of the parent folder, so that leftovers beside the target show up as
 * well as wrong contents. Refusals are read as FileError text, "" meaning none. The other tests
 * cover a folder never committed, names that are no folder of their own or lead outside, and a
 * target that holds an input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/file_error_of.h"
#include "files/output_folder.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace melovra::files {
namespace {

namespace fs = std::filesystem;
using files_test::file_error_of;
using test_support::bytes_of, test_support::read_text, test_support::TempDir, test_support::write_text;

// Every name under `dir`, files with their text.
std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> names;
    // The iterator does not go into linked folders by default, so a link to a folder gives one
    // entry and nothing below it.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        // Links are asked about first because is_regular_file() follows them: a link to
        // /etc/passwd would otherwise be listed with that file's text.
        names.push_back(e.is_symlink()        ? name + " ->"
                        : e.is_regular_file() ? name + "=" + read_text(e.path())
                                              : name + "/");
    }
    // Directory order is unspecified; sorted, "out/" comes before "out/A.EXE=..." and that before
    // "out/web/".
    std::sort(names.begin(), names.end());
    return names;
}

// The two files every case writes.
void fill(OutputFolder& out) {
    out.write("A.EXE", bytes_of("new program"));
    // Nothing makes "web" beforehand, so write() has to create the folders within a name. The
    // commit is left to the caller.
    out.write("web/index.html", bytes_of("new page"));
}

TEST(OutputFolder, AppearsWholeReplacingOnlyWhatItWritesAgain) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& target)> lay;  // what lies at the target before
        std::vector<std::string> after;                   // the parent's tree
        std::string refused;                              // part of the error, "" when written
    };
    const std::vector<std::string> written = {"out/", "out/A.EXE=new program", "out/web/",
                                              "out/web/index.html=new page"};
    const Case cases[] = {
        {"a new folder", [](const fs::path&) {}, written, ""},
        {"an earlier output",
         [](const fs::path& t) {
             fs::create_directories(t / "web");
             write_text(t / "A.EXE", "old");
             write_text(t / "web" / "index.html", "old page");
         },
         written, ""},
        {"an empty folder", [](const fs::path& t) { fs::create_directory(t); }, written, ""},
        {"a folder holding another file",
         [](const fs::path& t) {
             // "web" is also a folder of the new output, so only the file inside it gives a reason
             // to refuse, and the error names it by its path within the target.
             fs::create_directories(t / "web");
             write_text(t / "web" / "mine.txt", "keep");
         },
         {"out/", "out/web/", "out/web/mine.txt=keep"},
         "holds web/mine.txt"},
        {"a folder where a file is written",
         [](const fs::path& t) { fs::create_directories(t / "A.EXE"); },
         {"out/", "out/A.EXE/"},
         "holds A.EXE"},
        {"a link among the files",
         [](const fs::path& t) {
             // The link has a name that fill() writes, yet it is refused: only a regular file
             // there counts as an earlier output.
             fs::create_directory(t);
             fs::create_symlink("/etc/passwd", t / "A.EXE");
         },
         {"out/", "out/A.EXE ->"},
         "holds A.EXE"},
        {"a file", [](const fs::path& t) { write_text(t, "a file"); }, {"out=a file"}, "is a file"},
        {"a link to a folder",
         [](const fs::path& t) {
             // "real" is relative to the link's own folder. It must stay empty, which shows that
             // nothing was written through the link.
             fs::create_directory(t.parent_path() / "real");
             fs::create_directory_symlink("real", t);
         },
         {"out ->", "real/"},
         "is a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path target = dir.path() / "out";
        c.lay(target);
        // All three steps run inside one call, so a case does not fix which of them refuses.
        const std::string error = file_error_of([&] {
            OutputFolder out(target);
            fill(out);
            out.commit();
        });
        if (c.refused.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.refused), std::string::npos) << error;
        EXPECT_EQ(tree(dir.path()), c.after) << "nothing aside is left, nothing else is touched";
    }
}

TEST(OutputFolder, LeavesNothingWhenNotCommittedOrAskedOutside) {
    const TempDir dir;
    const fs::path target = dir.path() / "out";
    {
        OutputFolder out(target);
        fill(out);
    }
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{});
    const std::string error = file_error_of([&] {
        OutputFolder out(target);
        // Seen from "out" this name would be a file in the parent folder, which the tree below
        // lists. The throw skips commit(), and unwinding has to clear away what was made aside.
        out.write("../escaped", bytes_of("x"));
        out.commit();
    });
    EXPECT_NE(error.find("is not a name inside the folder"), std::string::npos) << error;
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{});
}

TEST(OutputFolder, RefusesNamesOfNoFolderOfItsOwn) {
    const TempDir dir;
    // Refused before anything is made aside, wherever the tests run.
    for (const char* name : {".", "..", "/", "sub/..", "./", ""}) {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        EXPECT_NE(file_error_of([&] { OutputFolder out(name); }), "");
    }
    const std::string error = file_error_of([&] {
        // A trailing slash leaves a path with an empty filename(), as in the refused "./", but
        // here a real name stands before it and the folder is made as "out".
        OutputFolder out(dir.path().string() + "/out/");
        fill(out);
        out.commit();
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(tree(dir.path()),
              (std::vector<std::string>{"out/", "out/A.EXE=new program", "out/web/", "out/web/index.html=new page"}));
}

TEST(OutputFolder, RefusesToReplaceAFolderHoldingAnInput) {
    const TempDir dir;
    const fs::path target = dir.path() / "out";
    fs::create_directories(target / "web");
    write_text(target / "A.EXE", "the input");
    const std::vector<fs::path> inputs = {dir.path() / "elsewhere", target / "A.EXE"};
    // The folder is only asked, never committed, so refuse_holding must find the input by itself,
    // past a first entry that does not exist.
    const std::string error = file_error_of([&] { OutputFolder(target).refuse_holding(inputs); });
    EXPECT_NE(error.find("holds the input"), std::string::npos) << error;
    // The same target passes once its file is no longer among the inputs, so it is the input that
    // is refused and not the file's presence.
    EXPECT_EQ(
        file_error_of([&] { OutputFolder(target).refuse_holding(std::vector<fs::path>{dir.path() / "elsewhere"}); }),
        "");
}

}  // namespace
}  // namespace melovra::files
