#pragma once
// Runs the built MELOVRA!.EXE (or a copy of it) as a user starts it from a
// shell, with exactly the settings given, and collects its exit status and
// what it printed.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace melovra::test_support {

inline const std::filesystem::path built_program = std::filesystem::path(MELOVRA_BUILD_DIR) / "MELOVRA!.EXE";

// Runs `exe` with exactly these of the program's settings (the others unset).
// `streams` are the shell's redirections; by default standard output and
// error are collected and standard input is /dev/null; ">&-" in them closes
// standard output instead (nothing is collected from it then). A sanitizer
// report exits with its own status, never one of the program's.
inline ToolRun run_program(const std::filesystem::path& exe, const std::map<std::string, std::string>& settings,
                           const std::string& streams = "") {
    const TempDir capture;
    std::string command = "env";
    for (const char* name : {"BLASTER", "MELOVRA_HOST", "MELOVRA_KEYS", "MELOVRA_WAV", "MELOVRA_SHOTS",
                             "MELOVRA_SHOT_SCALE", "MELOVRA_EMM", "MELOVRA_MEMORY_KB", "MELOVRA_MAX_SECONDS"})
        command += std::string(" -u ") + name;
    command += " ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=exitcode=86";
    for (const auto& [name, value] : settings) command += " " + name + "=" + shell_quoted(value);
    const auto out = capture.path() / "out", err = capture.path() / "err";
    command += " " + shell_quoted(exe.string()) + " >" + shell_quoted(out.string()) + " 2>" +
               shell_quoted(err.string()) + " </dev/null " + streams;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out), read_text(err)};
}

}  // namespace melovra::test_support
