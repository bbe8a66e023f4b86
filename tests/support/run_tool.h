#pragma once
// Runs the built `melovra` command as a user would and collects what it
// printed and its exit status.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace melovra::test_support {

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `shell_prefix` runs in the same shell first (a ulimit, a trap).
inline ToolRun run_tool_after(const std::string& shell_prefix, const std::vector<std::string>& args) {
    const TempDir capture;
    std::string command = shell_prefix + shell_quoted(MELOVRA_TOOL_PATH);
    for (const auto& a : args) command += " " + shell_quoted(a);
    const auto out = capture.path() / "out", err = capture.path() / "err";
    command += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(out);
    run.err = read_text(err);
    return run;
}
inline ToolRun run_tool(const std::vector<std::string>& args) { return run_tool_after("", args); }
// `melovra SUBCOMMAND ARGS...`.
inline ToolRun run_tool(const std::string& subcommand, std::vector<std::string> args) {
    args.insert(args.begin(), subcommand);
    return run_tool(args);
}

}  // namespace melovra::test_support
