// `make install` and `make deb` as a packager and a user meet them: the
// build's install rules staged with DESTDIR under another prefix, the
// installed launcher starting the disk from an unrelated working directory,
// the installed `melovra disk` making a disk of one's own there,
// the Debian package's control fields, file list, lintian's verdict, install
// and removal (dpkg --root, in a private root), and `make install` putting
// the package's very files in place and `make uninstall` taking them away.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "import/mod_writer.h"
#include "pictures/png_io.h"
#include "pictures/stand_in.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using melovra::test_support::read_text;
using melovra::test_support::shell_quoted;
using melovra::test_support::TempDir;

namespace {

// The installed files, relative to the prefix.
constexpr std::array installed{
    "bin/melovra",
    "bin/melovra-disk",
    "lib/melovra/MELOVRA!.EXE",
    "share/melovra/web/index.html",  // the page `melovra disk` starts from (make test builds it first)
    "share/melovra/web/melovra-core.wasm",
    "share/melovra/web/MELOVRA!.EXE",
    "share/doc/melovra/README.md",
    "share/doc/melovra/copyright",
    "share/doc/melovra/changelog.gz",
    "share/man/man1/melovra.1.gz",
    "share/man/man1/melovra-disk.1.gz",
    "share/applications/melovra.desktop",
    "share/icons/hicolor/256x256/apps/melovra.png",
};
// Only in the Debian package: lintian's overrides mean nothing elsewhere.
constexpr std::array packaged_only{"share/lintian/overrides/melovra"};
std::vector<std::string> packaged() {
    std::vector<std::string> files(installed.begin(), installed.end());
    files.insert(files.end(), packaged_only.begin(), packaged_only.end());
    return files;
}
constexpr std::array compressed{"share/doc/melovra/changelog.gz", "share/man/man1/melovra.1.gz",
                                "share/man/man1/melovra-disk.1.gz"};

struct Shell {
    int status = -1;
    std::string out;
};

// Runs a shell command line; its exit status and what it printed (both streams).
Shell sh(const std::string& command) {
    const TempDir capture;
    const fs::path out = capture / "out";
    const int status = std::system((command + " >" + shell_quoted(out.string()) + " 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out)};
}

const std::string build_dir = MELOVRA_BUILD_DIR;
const fs::path source_dir = MELOVRA_SOURCE_DIR;

// The package built from this build, in `out`.
fs::path built_package(const fs::path& out) {
    const Shell pack = sh("cpack -G DEB --config " + shell_quoted(build_dir + "/CPackConfig.cmake") + " -B " +
                          shell_quoted(out.string()));
    EXPECT_EQ(pack.status, 0) << pack.out;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".deb") return entry.path();
    }
    ADD_FAILURE() << "no package made\n" << pack.out;
    return {};
}

// Every regular file and link under `root`, relative to it, in name order.
std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory() || entry.is_symlink()) files.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The text of a gzip file, which must have been written as `gzip -n` does:
// no file name, no time stamp, so the same text gives the same bytes.
std::string gunzipped(const fs::path& file) {
    const std::string bytes = read_text(file);
    EXPECT_GE(bytes.size(), 10u) << file;
    if (bytes.size() < 10) return {};
    EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << file;
    EXPECT_EQ(bytes[3] & 0x08, 0) << file << ": it names the file it was made from";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << file << ": it holds a time stamp";
    const Shell text = sh("gzip -dc " + shell_quoted(file.string()));
    EXPECT_EQ(text.status, 0) << file << text.out;
    return text.out;
}

void expect_the_disk_plays(const fs::path& launcher, const fs::path& elsewhere) {
    // Detection, the title, the first tune for a few seconds, then Esc.
    const fs::path wav = elsewhere / "tour.wav";
    const Shell run = sh("cd " + shell_quoted(elsewhere.string()) +
                         " && MELOVRA_HOST=headless MELOVRA_KEYS='+70 Space +400 Esc' MELOVRA_WAV=tour.wav " +
                         shell_quoted(launcher.string()));
    EXPECT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(fs::exists(wav)) << run.out;
    EXPECT_GT(fs::file_size(wav), 100'000u);  // seconds of sound, not just a header
}

}  // namespace

TEST(Install, StagedUnderAPrefixTheDiskRunsFromAnyFolder) {
    const TempDir stage, elsewhere;
    const Shell install = sh("DESTDIR=" + shell_quoted(stage.path().string()) + " cmake --install " + shell_quoted(build_dir) +
                             " --prefix /opt/melovra-test");
    ASSERT_EQ(install.status, 0) << install.out;
    const fs::path prefix = stage / "opt/melovra-test";
    for (const char* file : installed) EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    for (const char* file : packaged_only) EXPECT_FALSE(fs::exists(prefix / file)) << file;
    for (const char* program : {"bin/melovra", "bin/melovra-disk", "lib/melovra/MELOVRA!.EXE"}) {
        EXPECT_NE(fs::status(prefix / program).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
    }

    const std::string desktop = read_text(prefix / "share/applications/melovra.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=melovra-disk\n", "\nIcon=melovra\n"}) {
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    }
    for (const char* file : compressed) gunzipped(prefix / file);
    const std::string man = gunzipped(prefix / "share/man/man1/melovra.1.gz");
    EXPECT_EQ(man.rfind(".TH MELOVRA 1", 0), 0u);
    for (const char* command : {".SS render\n", ".SS info\n", ".SS pack\n"}) EXPECT_NE(man.find(command), std::string::npos) << command;
    EXPECT_EQ(man.find(build_dir), std::string::npos) << "the page names the build's path";
    EXPECT_NE(man.find("\n.SH EXAMPLES\n"), std::string::npos);

    // Both pages: the date and the version in the footer, the licences at the end.
    const std::regex title(
        R"(^\.TH [A-Z-]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" "melovra [0-9]+\.[0-9]+\.[0-9]+" "User Commands"\n)");
    const std::string disk_page = gunzipped(prefix / "share/man/man1/melovra-disk.1.gz");
    for (const std::string* page : {&man, &disk_page}) {
        EXPECT_TRUE(std::regex_search(*page, title)) << page->substr(0, page->find('\n'));
        const auto copyright = page->find("\n.SH COPYRIGHT\n");
        ASSERT_NE(copyright, std::string::npos);
        for (const char* licence : {"MIT licence", "(CC BY 4.0)"})
            EXPECT_NE(page->find(licence, copyright), std::string::npos) << licence;
    }
    // The window's own keys, which the program never sees.
    for (const char* key : {".BR Alt+Enter \", \" F11\n", ".B F12\n"})
        EXPECT_NE(disk_page.find(key), std::string::npos) << key;

    // Every setting the disk's --help lists is a tagged paragraph of its page.
    const std::string disk_man = gunzipped(prefix / "share/man/man1/melovra-disk.1.gz");
    EXPECT_EQ(disk_man.rfind(".TH MELOVRA-DISK 1", 0), 0u);
    EXPECT_EQ(disk_man.find('@'), std::string::npos) << "a placeholder is left in the page";
    const Shell help = sh(shell_quoted(build_dir + "/MELOVRA!.EXE") + " --help");
    ASSERT_EQ(help.status, 0) << help.out;
    const std::regex setting(R"(\n([A-Z][A-Z0-9_]*) \(default: ([^\n]*)\)(?=\n))");
    size_t settings = 0;
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), setting), end; it != end; ++it, ++settings) {
        const std::string tag = ".TP\n\\fB" + (*it)[1].str() + "\\fR (default: " + (*it)[2].str() + ")\n";
        EXPECT_NE(disk_man.find(tag), std::string::npos) << tag;
    }
    EXPECT_GT(settings, 0) << help.out;
    size_t tags = 0;
    for (size_t at = disk_man.find("\\fR (default: "); at != std::string::npos; at = disk_man.find("\\fR (default: ", at + 1)) ++tags;
    EXPECT_EQ(tags, settings) << "the page has settings the help does not";

    const std::string copyright = read_text(prefix / "share/doc/melovra/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    for (const char* field : {"\nFiles: *\n", "\nCopyright: ", "\nLicense: "}) EXPECT_NE(copyright.find(field), std::string::npos) << field;
    EXPECT_EQ(copyright.find("@MELOVRA_MAINTAINER@"), std::string::npos) << "a placeholder is left in the copyright";
    const melovra::PngImage icon = melovra::read_png(prefix / "share/icons/hicolor/256x256/apps/melovra.png");
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);

    // The disk is installed stripped, its tunes still on it (it plays below).
    const Shell sections = sh("readelf -S " + shell_quoted((prefix / "lib/melovra/MELOVRA!.EXE").string()));
    ASSERT_EQ(sections.status, 0) << sections.out;
    EXPECT_EQ(sections.out.find(".debug_"), std::string::npos) << sections.out;

    expect_the_disk_plays(prefix / "bin/melovra-disk", elsewhere.path());

    // The installed tools alone make a disk of one's own, from a folder of
    // its own: a module on F1 and a picture on F7, the rest as shipped.
    melovra::ModSpec mod;
    mod.title = "Installed";
    mod.orders = {0};
    mod.add_pattern()[0] = melovra::ModCell{.period = 428, .sample = 1, .effect = 0, .param = 0};
    mod.samples[0].data.assign(2000, 40);
    melovra::test_support::write_bytes(elsewhere / "own.mod", melovra::write_mod(mod));
    melovra::write_png(elsewhere / "own.png", 320, 200, melovra::stand_in_scene(1));
    const Shell made =
        sh("cd " + shell_quoted(elsewhere.path().string()) + " && " + shell_quoted((prefix / "bin/melovra").string()) +
           " disk -o own-disk --tune F1=own.mod --picture F7=own.png");
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_NE(made.out.find("\"Installed\" from own.mod (module)"), std::string::npos) << made.out;
    for (const char* file : {"own-disk/web/index.html", "own-disk/web/melovra-core.wasm", "own-disk/web/MELOVRA!.EXE"})
        EXPECT_TRUE(fs::is_regular_file(elsewhere / file)) << file;
    expect_the_disk_plays(elsewhere / "own-disk/MELOVRA!.EXE", elsewhere / "own-disk");
}

TEST(Install, TheDebianPackageInstallsAndRemovesCleanly) {
    const TempDir out, root, elsewhere;
    const fs::path deb = built_package(out.path());
    ASSERT_FALSE(deb.empty());
    const std::string q = shell_quoted(deb.string());

    const Shell fields = sh("dpkg-deb -f " + q);
    ASSERT_EQ(fields.status, 0) << fields.out;
    for (const char* field : {"Package: melovra\n", "Section: sound\n", "Architecture: ", "Version: ", "Maintainer: ", "Description: "}) {
        EXPECT_NE(fields.out.find(field), std::string::npos) << field << "\n" << fields.out;
    }
    EXPECT_NE(fields.out.find("libsdl2"), std::string::npos) << "Depends should name the libraries\n" << fields.out;
    // Opened only when a render needs them, so dpkg-shlibdeps cannot see them.
    for (const char* library : {"libsndfile1", "libsoxr0"}) {
        EXPECT_NE(fields.out.find(library), std::string::npos) << "Depends should name " << library << "\n"
                                                               << fields.out;
    }
    // Lintian has nothing to say beyond the overrides' reasoned findings and
    // the informational tags.
    const Shell lintian = sh("lintian --fail-on error,warning " + q);
    EXPECT_EQ(lintian.status, 0) << lintian.out;
    const Shell list = sh("dpkg-deb -c " + q);
    for (const std::string& file : packaged()) EXPECT_NE(list.out.find("./usr/" + file + "\n"), std::string::npos) << file;

    // A root of its own with an empty package database; its dependencies are
    // the host's libraries, which that database does not know.
    const fs::path db = root / "var/lib/dpkg";
    fs::create_directories(db / "info");
    fs::create_directories(db / "updates");
    for (const char* file : {"status", "available"}) melovra::test_support::write_text(db / file, "");
    const std::string dpkg = "dpkg --root=" + shell_quoted(root.path().string()) + " --force-not-root --force-bad-path --log=/dev/null ";
    const Shell install = sh(dpkg + "--force-depends -i " + q);
    ASSERT_EQ(install.status, 0) << install.out;
    for (const std::string& file : packaged()) EXPECT_TRUE(fs::is_regular_file(root / "usr" / file)) << file;
    // The changelog is one dpkg reads, of the package's version.
    const fs::path changelog = root / "changelog";
    melovra::test_support::write_text(changelog, gunzipped(root / "usr/share/doc/melovra/changelog.gz"));
    const Shell version = sh("dpkg-deb -f " + q + " Version"), logged = sh("dpkg-parsechangelog -S Version -l " + shell_quoted(changelog.string()));
    EXPECT_EQ(logged.status, 0) << logged.out;
    EXPECT_EQ(logged.out, version.out);
    expect_the_disk_plays(root / "usr/bin/melovra-disk", elsewhere.path());

    const Shell remove = sh(dpkg + "-r melovra");
    ASSERT_EQ(remove.status, 0) << remove.out;
    for (const std::string& file : packaged()) EXPECT_FALSE(fs::exists(root / "usr" / file)) << file;
}

// `make install` (packaging/install_tree.cmake) puts in place exactly the
// package's files, byte for byte (so the command is stripped as the
// package's is), and `make uninstall` (packaging/uninstall_tree.cmake) leaves
// nothing of them, not even the folders the install made.
TEST(Install, MakeInstallPutsThePackagesFilesAndUninstallTakesThemAway) {
    const TempDir out, unpacked, stage;
    const fs::path deb = built_package(out.path());
    ASSERT_FALSE(deb.empty());
    const Shell unpack = sh("dpkg-deb -x " + shell_quoted(deb.string()) + " " + shell_quoted(unpacked.path().string()));
    ASSERT_EQ(unpack.status, 0) << unpack.out;
    for (const char* file : packaged_only) fs::remove(unpacked / "usr" / file);

    const std::string destdir = "DESTDIR=" + shell_quoted(stage.path().string()) + " ";
    const Shell install = sh(destdir + "cmake -DBUILD_DIR=" + shell_quoted(build_dir) + " -DPREFIX=/usr -P " +
                             shell_quoted((source_dir / "packaging/install_tree.cmake").string()));
    ASSERT_EQ(install.status, 0) << install.out;
    const auto files = files_under(stage.path());
    EXPECT_EQ(files, files_under(unpacked.path()));
    for (const std::string& file : files) {
        EXPECT_EQ(read_text(stage / file), read_text(unpacked / file)) << file << " differs from the package's";
    }

    // The installed README is the source's, and its links and those of the
    // pages beside it lead to installed files.
    const fs::path doc = stage / "usr/share/doc/melovra";
    EXPECT_EQ(read_text(doc / "README.md"), read_text(source_dir / "README.md"));
    const std::regex link(R"(\]\(([^)#:]+)(#[^)]*)?\))");
    size_t links = 0;
    for (const fs::path& page : {doc / "README.md", doc / "docs/web.md"}) {
        const std::string text = read_text(page);
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it, ++links) {
            EXPECT_TRUE(fs::is_regular_file(page.parent_path() / (*it)[1].str())) << page << " links to " << (*it)[1];
        }
    }
    EXPECT_GT(links, 10u);

    const Shell uninstall = sh(destdir + "cmake -DBUILD_DIR=" + shell_quoted(build_dir) + " -P " +
                               shell_quoted((source_dir / "packaging/uninstall_tree.cmake").string()));
    ASSERT_EQ(uninstall.status, 0) << uninstall.out;
    EXPECT_TRUE(fs::is_empty(stage.path()))
        << "left behind: " << (files_under(stage.path()).empty() ? "folders" : files_under(stage.path()).front());
}
