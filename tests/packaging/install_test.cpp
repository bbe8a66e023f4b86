// `make install` and `make deb` as a packager and a user meet them: the
// build's install rules staged with DESTDIR under another prefix, the
// installed launcher starting the disk from an unrelated working directory,
// and the Debian package's control fields, file list, install and removal
// (dpkg --root, in a private root).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "pictures/png_io.h"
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
}

TEST(Install, TheDebianPackageInstallsAndRemovesCleanly) {
    const TempDir out, root, elsewhere;
    const Shell pack = sh("cpack -G DEB --config " + shell_quoted(build_dir + "/CPackConfig.cmake") + " -B " +
                          shell_quoted(out.path().string()));
    ASSERT_EQ(pack.status, 0) << pack.out;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out.path())) {
        if (entry.path().extension() == ".deb") deb = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << pack.out;
    const std::string q = shell_quoted(deb.string());

    const Shell fields = sh("dpkg-deb -f " + q);
    ASSERT_EQ(fields.status, 0) << fields.out;
    for (const char* field : {"Package: melovra\n", "Section: sound\n", "Architecture: ", "Version: ", "Maintainer: ", "Description: "}) {
        EXPECT_NE(fields.out.find(field), std::string::npos) << field << "\n" << fields.out;
    }
    EXPECT_NE(fields.out.find("libsdl2"), std::string::npos) << "Depends should name the libraries\n" << fields.out;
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
