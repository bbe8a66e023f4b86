/*
 * Drives run_entry with a made-up environment, a drive function and a run callback, and checks the
 * exit status and what is printed on stderr. The order matters: the optional command-line hook
 * comes first, then the settings are parsed and checked, and only then does the run start.
 * Whatever the run returns or throws must end as a status and at most one line. The callbacks
 * record whether they were called, which shows where run_entry stopped.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "files/stop_signals.h"
#include "host/capture/capture_error.h"
#include "host/entry.h"
#include "host/exit_status.h"
#include "support/files.h"
#include "support/temp_dir.h"

using namespace melovra::host;
using melovra::test_support::TempDir;

namespace {

// The lambda holds its own copy of the map, since the parameter is gone once this returns. An
// absent name gives nullopt, which is not the same as an empty value.
Environment env_of(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// A fixed path, compared in the settings test. The last test hides this name with a real folder.
const auto drive = [] { return std::filesystem::path("/nowhere"); };

}  // namespace

TEST(Entry, HowTheRunEndsIsTheExitStatusWithOneLineOnStderr) {
    // line is the whole of stderr, so an empty one means that nothing may be printed. A stop
    // signal is such a case: it shows only in the status, 128 + 15 = 143.
    const struct {
        const char* what;
        std::map<std::string, std::string> env;
        std::function<Outcome(const Settings&)> run;
        int status;
        std::string line;
    } cases[] = {
        {"the program's own code",
         {},
         [](const Settings&) {
             // The program's code passes through unchanged, and an empty message prints no line.
             return Outcome{2, {}};
         },
         2,
         ""},
        {"the host's message",
         {},
         [](const Settings&) {
             // The row expects the number 3 and not the constant, so a changed value of
             // script_ended fails here.
             return Outcome{exit_status::script_ended, "stopped"};
         },
         3,
         "melovra: stopped\n"},
        {"a bad setting",
         {{"BLASTER", "A999"}},
         [](const Settings&) { return Outcome{}; },
         exit_status::bad_setting,
         "melovra: BLASTER: \"A999\" is not a card port (A210 .. A280, in steps of 10h)\n"},
        {"a capture that cannot start",
         {},
         [](const Settings&) -> Outcome { throw CaptureError("no room"); },
         exit_status::capture_failed,
         "melovra: no room\n"},
        {"a stop signal", {}, [](const Settings&) -> Outcome { throw melovra::files::Interrupted{15}; }, 128 + 15, ""},
        {"a fault of the host",
         {},
         [](const Settings&) -> Outcome { throw std::runtime_error("oops"); },
         exit_status::internal_error,
         "melovra: internal error: oops\n"},
        {"a setting's note, then the run",
         {{"BLASTER", "A270"}},
         [](const Settings&) { return Outcome{}; },
         0,
         "melovra: BLASTER: the program looks for its card at 210h .. 260h only; the card at 270h is not found, and "
         "the program runs silent\n"},
        // What the user gave reaches the terminal without its escape sequences.
        {"a setting with an escape sequence",
         {{"BLASTER", "\x1B]0;owned\x07"}},
         [](const Settings&) { return Outcome{}; },
         exit_status::bad_setting,
         "melovra: BLASTER=\"?]0;owned?\": \"?]0;owned?\" is not a letter with its value (like A220 I7 D1 T4), and the "
         "value is not none\n"},
        {"a file name with an escape sequence",
         {},
         [](const Settings&) -> Outcome { throw CaptureError("the WAV capture \x1B[2J.wav: cannot create"); },
         exit_status::capture_failed,
         "melovra: the WAV capture ?[2J.wav: cannot create\n"},
    };
    for (const auto& c : cases) {
        // The capture must start before run_entry and is ended by GetCapturedStderr, so each case
        // needs a new one.
        testing::internal::CaptureStderr();
        const int status = run_entry(env_of(c.env), drive, c.run);
        // The full text is compared. In the escape cases the bytes 1B and 07 each come out as a
        // question mark, while the printable rest stays.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
}

TEST(Entry, TheRunGetsTheSettingsOnTheDriveGiven) {
    Settings seen;
    run_entry(env_of({{"MELOVRA_HOST", "headless"}, {"BLASTER", "none"}}), drive, [&](const Settings& s) {
        // Copied, because the checks come after run_entry has returned.
        seen = s;
        return Outcome{};
    });
    EXPECT_EQ(seen.host, HostKind::headless);
    EXPECT_FALSE(seen.machine.card.has_value());
    // std::get throws if the drive holds another kind of value, so this also checks that it is a
    // folder path.
    EXPECT_EQ(std::get<std::filesystem::path>(seen.machine.drive), "/nowhere");
}

TEST(Entry, AnAnsweredCommandLineEndsBeforeTheSettingsAreRead) {
    bool ran = false;
    const auto run = [&](const Settings&) {
        ran = true;
        return Outcome{};
    };
    // A bad setting does not stand in the way of --help.
    EXPECT_EQ(run_entry(env_of({{"BLASTER", "A999"}}), drive, run, [] { return true; }), 0);
    // The bad BLASTER value gives bad_setting as soon as it is parsed, so the status 0 above shows
    // that the hook was asked first.
    EXPECT_FALSE(ran);
    testing::internal::CaptureStderr();
    // A SettingError thrown by the hook is reported just like one from the settings.
    EXPECT_EQ(run_entry(env_of({}), drive, run, []() -> bool { throw SettingError("unknown argument"); }), exit_status::bad_setting);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "melovra: unknown argument\n");
    EXPECT_FALSE(ran);
    // false means the command line asked for nothing that ends here: the settings are read and the
    // run starts.
    EXPECT_EQ(run_entry(env_of({}), drive, run, [] { return false; }), 0);
    EXPECT_TRUE(ran);
}

// The drive's own executable, found as DOS finds it (in any case), is no
// capture: the run never starts.
TEST(Entry, ACaptureThatIsTheProgramsOwnFileIsABadSetting) {
    const TempDir drive;
    const auto exe = drive.write("melovra!.exe", "MZ");
    // The second spelling has an extra "." in it, so comparing the two paths as text would miss
    // that they are the same file.
    for (const auto& wav : {exe, drive.path() / "." / "melovra!.exe"}) {
        bool ran = false;
        testing::internal::CaptureStderr();
        const int status = run_entry(
            env_of({{"MELOVRA_WAV", wav.string()}}), [&] { return drive.path(); },
            [&](const Settings&) {
                ran = true;
                return Outcome{};
            });
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, exit_status::bad_setting) << wav;
        // The message repeats the setting as the user wrote it but names the executable as found
        // on the drive; for the second spelling the two differ.
        EXPECT_EQ(line, "melovra: MELOVRA_WAV=\"" + wav.string() + "\": is the program's own file " + exe.string() +
                            "; the run would write over it\n");
        EXPECT_FALSE(ran) << wav;
    }
    // The contents are unchanged, so the refusal came before the file was opened for writing.
    EXPECT_EQ(melovra::test_support::read_text(exe), "MZ");
}
