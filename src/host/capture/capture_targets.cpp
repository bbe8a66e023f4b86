#include "host/capture/capture_targets.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "files/file_identity.h"
#include "host/capture/capture.h"

namespace melovra::host {

namespace {

struct Target {
    std::string setting;  // "MELOVRA_WAV=\"run.wav\"", for the message
    std::string what;     // "the WAV capture run.wav", as the other side of a clash
    std::optional<files::FileIdentity> identity;
    bool screenshot = false;
    bool stream = false;  // standard output or error, which may be one file (`>log 2>&1`)
};

// Bytes written to the same device by two writers lose nothing of either.
bool is_device(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::vector<Target> captures_of(const Settings& s) {
    std::vector<Target> captures;
    struct stat out {};
    struct stat err {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && !S_ISCHR(out.st_mode))
        captures.push_back({"standard output", "the standard output, which takes the console's text",
                            files::identity_of_descriptor(STDOUT_FILENO), false, true});
    // A capture renamed over standard error's file would take the program's
    // lines with it (they go to the old file, no longer in the folder).
    if (::fstat(STDERR_FILENO, &err) == 0 && !S_ISCHR(err.st_mode))
        captures.push_back({"standard error", "the standard error, which takes the program's lines",
                            files::identity_of_descriptor(STDERR_FILENO), false, true});
    if (s.wav && !is_device(*s.wav))
        captures.push_back({fmt::format("MELOVRA_WAV=\"{}\"", s.wav->string()),
                            fmt::format("the WAV capture {}", s.wav->string()), files::identity_of(*s.wav)});
    if (s.shots) {
        for (const uint64_t frame : s.shots->frames) {
            const auto shot = s.shots->directory / Capture::shot_name(frame);
            captures.push_back({fmt::format("MELOVRA_SHOTS: {}", shot.string()),
                                fmt::format("the screenshot {}", shot.string()),
                                files::identity_of(shot, files::Links::replace), true});
        }
    }
    return captures;
}

}  // namespace

void refuse_clashing_captures(const Settings& settings, std::span<const std::filesystem::path> program_files) {
    std::vector<std::optional<files::FileIdentity>> programs;
    for (const auto& program : program_files) programs.push_back(files::identity_of(program));
    const std::vector<Target> captures = captures_of(settings);
    // Standard output and error and the WAV come first. Screenshots are not held against
    // one another: each is its own name in one folder, put in place by a
    // rename, whatever hard links there are.
    const auto single = static_cast<size_t>(
        std::count_if(captures.begin(), captures.end(), [](const Target& t) { return !t.screenshot; }));
    for (size_t i = 0; i < captures.size(); ++i) {
        const Target& capture = captures[i];
        for (size_t p = 0; p < programs.size(); ++p) {
            if (files::same_file(capture.identity, programs[p]))
                throw SettingError(fmt::format("{}: is the program's own file {}; the run would write over it",
                                               capture.setting, program_files[p].string()));
        }
        for (size_t j = 0; j < std::min(i, single); ++j) {
            if (!(capture.stream && captures[j].stream) && files::same_file(capture.identity, captures[j].identity))
                throw SettingError(fmt::format("{}: is {} too; give each capture a file of its own", capture.setting,
                                               captures[j].what));
        }
    }
}

}  // namespace melovra::host
