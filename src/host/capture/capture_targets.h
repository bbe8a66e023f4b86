#pragma once
// The files a run's captures are to write, checked before any is opened: none
// may be a file the program runs from (its own executable, from which the
// drive serves its tunes), and no two may be one file (the WAV, a screenshot,
// the console's text on standard output, the program's lines on standard
// error; those two streams may share one). The same device and inode count,
// through any link a capture follows; a screenshot's name, which the program
// makes up, is the name itself (a link there is replaced, never followed).
// A character device (/dev/null) takes any number of writers and never
// clashes.
#include <filesystem>
#include <span>

#include "host/settings.h"

namespace melovra::host {

// `program_files` are the program's own files: those that exist are guarded.
// Throws SettingError naming the variable and the file it clashes with.
void refuse_clashing_captures(const Settings& settings, std::span<const std::filesystem::path> program_files);

}  // namespace melovra::host
