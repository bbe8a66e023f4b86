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
#include <string>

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
    "share/man/man1/melovra.1",
    "share/applications/melovra.desktop",
    "share/icons/hicolor/256x256/apps/melovra.png",
};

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
    for (const char* program : {"bin/melovra", "bin/melovra-disk", "lib/melovra/MELOVRA!.EXE"}) {
        EXPECT_NE(fs::status(prefix / program).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
    }

    const std::string desktop = read_text(prefix / "share/applications/melovra.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=melovra-disk\n", "\nIcon=melovra\n"}) {
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    }
    const std::string man = read_text(prefix / "share/man/man1/melovra.1");
    EXPECT_EQ(man.rfind(".TH MELOVRA 1", 0), 0u);
    for (const char* command : {".SS render\n", ".SS info\n", ".SS pack\n"}) EXPECT_NE(man.find(command), std::string::npos) << command;
    EXPECT_EQ(man.find(build_dir), std::string::npos) << "the page names the build's path";
    const melovra::PngImage icon = melovra::read_png(prefix / "share/icons/hicolor/256x256/apps/melovra.png");
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);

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
    for (const char* file : installed) EXPECT_NE(list.out.find(std::string("./usr/") + file + "\n"), std::string::npos) << file;

    // A root of its own with an empty package database; its dependencies are
    // the host's libraries, which that database does not know.
    const fs::path db = root / "var/lib/dpkg";
    fs::create_directories(db / "info");
    fs::create_directories(db / "updates");
    for (const char* file : {"status", "available"}) melovra::test_support::write_text(db / file, "");
    const std::string dpkg = "dpkg --root=" + shell_quoted(root.path().string()) + " --force-not-root --force-bad-path --log=/dev/null ";
    const Shell install = sh(dpkg + "--force-depends -i " + q);
    ASSERT_EQ(install.status, 0) << install.out;
    for (const char* file : installed) EXPECT_TRUE(fs::is_regular_file(root / "usr" / file)) << file;
    expect_the_disk_plays(root / "usr/bin/melovra-disk", elsewhere.path());

    const Shell remove = sh(dpkg + "-r melovra");
    ASSERT_EQ(remove.status, 0) << remove.out;
    for (const char* file : installed) EXPECT_FALSE(fs::exists(root / "usr" / file)) << file;
}
