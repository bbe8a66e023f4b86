#pragma once
// A tune file of the host served to a machine's DOS, whatever its own name
// and path: a drive of that one file under one 8.3 name (nothing is made on
// the host for it). Tools load it from there through the program's own loader.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "output/sound_system.h"
#include "platform/machine.h"
#include "render/stop_rule.h"

namespace melovra {

// A file a tool cannot play: not a tune nor a module, a module that cannot be
// imported, or a tune the program's loader refuses. The message names the
// host file.
struct TuneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TuneDrive {
public:
    static constexpr std::string_view dos_name = "TUNE.QSX";

    // Throws FileError when `file` is not a readable file (files/input_file.h).
    explicit TuneDrive(const std::filesystem::path& file);
    // A tune made in memory (a module imported on the fly), served under
    // the same name; `file` is what it was made from.
    TuneDrive(const std::filesystem::path& file, std::vector<uint8_t> tune);

    const platform::Drive& drive() const { return drive_; }
    const std::filesystem::path& file() const { return file_; }  // as the user named it

private:
    std::filesystem::path file_;
    platform::Drive drive_;
};

// What every subcommand that takes a tune serves for `file`, known by its
// content whatever its name: a tune file as it is, or a module (its tag at
// offset 1080) imported in memory, with its import summary on stderr when
// `show_summary`. Throws TuneError for a module that cannot be imported and
// for a file that is neither, naming what it is not; FileError as TuneDrive.
TuneDrive open_tune(const std::filesystem::path& file, bool show_summary);

// load_tune of the drive's file into `sound`, whose machine serves
// drive.drive(). A load the program would end (not a tune, too large,
// unreadable) throws TuneError with the program's message, naming the host
// file.
void load_from_drive(SoundSystem& sound, const TuneDrive& drive);

// A machine without a card, serving `file`, after the program's first steps:
// its memory block shrunk (so the rest of conventional memory is free for the
// loader) and the tune loaded. Throws TuneError as TuneDrive and
// load_from_drive do.
struct LoadedTune {
    // `file` through open_tune (a module's summary shown).
    explicit LoadedTune(const std::filesystem::path& file);
    // The same over a drive made by the caller (a module imported in memory).
    explicit LoadedTune(const TuneDrive& drive);

    platform::Machine machine;
    SoundSystem sound{machine};
};

// The frames a stream of the loaded tune at `rate` reaches under `stop`:
// where its loops end, found by running the sequencer alone (nothing mixed,
// so it takes a moment), or its limit of frames, seconds or longest,
// whichever comes first; StopRule::no_limit for a rule that never stops.
// Render's progress line, play's status line and info's length all take it.
// Leaves `sound` played on.
uint64_t stream_length(SoundSystem& sound, uint16_t rate, const StopRule& stop);

}  // namespace melovra
