#pragma once
// A tune file of the host served to a machine's DOS, whatever its own name
// and path: a private temporary directory holding it under one 8.3 name, by
// link (or by copy where links cannot be made). Tools load it from there
// through the program's own loader.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "output/sound_system.h"
#include "platform/machine.h"

namespace melovra::tools {

class TuneDrive {
public:
    static constexpr std::string_view dos_name = "TUNE.QSX";

    // Throws FileError when `file` is not a readable file (files/input_file.h).
    explicit TuneDrive(const std::filesystem::path& file);
    // A tune made in memory (a module imported on the fly), served under
    // the same name; `file` is what it was made from.
    TuneDrive(const std::filesystem::path& file, std::span<const uint8_t> tune);
    ~TuneDrive();
    TuneDrive(const TuneDrive&) = delete;
    TuneDrive& operator=(const TuneDrive&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& file() const { return file_; }  // as the user named it

private:
    void make_directory();

    std::filesystem::path file_;
    std::filesystem::path directory_;
};

// load_tune of the drive's file into `sound`, whose machine serves
// drive.directory(). A load the program would end (not a tune, too large,
// unreadable) throws ToolError with the program's message, naming the host
// file.
void load_from_drive(SoundSystem& sound, const TuneDrive& drive);

// A machine without a card, serving `file`, after the program's first steps:
// its memory block shrunk (so the rest of conventional memory is free for the
// loader) and the tune loaded. Throws ToolError as TuneDrive and
// load_from_drive do.
struct LoadedTune {
    explicit LoadedTune(const std::filesystem::path& file);
    // The same over a drive the caller keeps (a module imported in memory).
    explicit LoadedTune(const TuneDrive& drive);

private:
    static platform::MachineConfig machine_config(const TuneDrive& drive);
    void load(const TuneDrive& drive);

    std::optional<TuneDrive> own_drive_;  // made from a file; before `machine`, which serves it

public:
    platform::Machine machine;
    SoundSystem sound{machine};
};

// The frames `loops` passes of the order list take at `rate`, at most
// `longest`, found by running the loaded tune's sequencer alone (nothing
// mixed, so it takes a moment). Leaves `sound` played on.
uint64_t frames_of_loops(SoundSystem& sound, uint16_t rate, uint32_t loops, uint64_t longest);

}  // namespace melovra::tools
