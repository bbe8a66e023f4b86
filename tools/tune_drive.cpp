/*
 * Loads a tune into an emulated machine through the program's own loader, and measures how long it
 * plays. A TuneDrive presents one file, or bytes already in memory, under a fixed DOS name.
 * LoadedTune builds a machine around it and loads the tune, after which frames_of_loops can step
 * the sequencer without mixing.
 */
#include "tune_drive.h"

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/core.h>

#include "command.h"
#include "data/program_calls.h"
#include "files.h"
#include "output/prime_sequencer.h"
#include "output/sound_system.h"
#include "platform/console_capture.h"
#include "platform/exits.h"
#include "soundmem/tune_loader.h"

namespace melovra::tools {

namespace {

// 64 KiB, about what the program's load image takes.
constexpr uint16_t program_block_paragraphs = 0x1000;

// Only the end is trimmed; text made up of blanks and line ends alone comes back empty.
std::string trimmed(std::string s) {
    const auto last = s.find_last_not_of(" \r\n");
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

}  // namespace

TuneDrive::TuneDrive(const std::filesystem::path& file)
    : file_(file), drive_(platform::SingleFile{std::string(dos_name), file}) {
    files::check_input(file, tune_input);
}

// The bytes are served from memory, so the path serves here as the tune's name and is not checked
// as an input.
TuneDrive::TuneDrive(const std::filesystem::path& file, std::vector<uint8_t> tune)
    : file_(file),
      drive_(platform::SingleFile{std::string(dos_name), std::make_shared<const std::vector<uint8_t>>(std::move(tune))}) {}

void load_from_drive(SoundSystem& sound, const TuneDrive& drive) {
    // The program's messages are caught here and become the tool's own; the
    // machine's host is given back however the load ends.
    platform::ConsoleCapture console;
    // Declared after the console so that it is destroyed first: the machine gets its old host back
    // before the console it points to is gone.
    struct HostBack {
        platform::Machine& machine;
        platform::HostPort& host;
        ~HostBack() { machine.set_host(&host); }
    } host_back{sound.machine, sound.machine.host()};
    sound.machine.set_host(&console);
    try {
        load_tune(sound.machine, sound.arena, drive.dos_name, 0);
    } catch (const platform::ProgramExit&) {
        std::string message = trimmed(console.text);
        // The loader knows the tune by its DOS name; the user gave a path, so the name's first
        // occurrence is replaced by it.
        if (const auto at = message.find(drive.dos_name); at != std::string::npos) {
            message.replace(at, drive.dos_name.size(), drive.file().string());
        }
        throw ToolError(message);
    }
}

LoadedTune::LoadedTune(const std::filesystem::path& file) : LoadedTune(TuneDrive(file)) {}

LoadedTune::LoadedTune(const TuneDrive& drive) : machine({.drive = drive.drive(), .card = std::nullopt}) {
    dos_resize_program_block(machine, program_block_paragraphs);
    load_from_drive(sound, drive);
}

// Counts whole ticks, then caps the sum: with longest 1,000 and 400 frames a tick, it stops at
// 1,200 and returns 1,000. Zero loops gives 0.
uint64_t frames_of_loops(SoundSystem& sound, uint16_t rate, uint32_t loops, uint64_t longest) {
    sound.driver.output_rate = rate;
    prime_sequencer(sound);
    uint32_t wraps = 0;
    // The callback refers to the local wraps, so it is removed on every way out, before that
    // variable ends.
    struct Counting {
        Sequencer& sequencer;
        ~Counting() { sequencer.on_song_lap = nullptr; }
    } counting{sound.sequencer};
    sound.sequencer.on_song_lap = [&wraps] { ++wraps; };
    uint64_t frames = 0;
    while (frames < longest && wraps < loops) {
        frames += std::max<uint16_t>(1, sound.sequencer.frames_per_tick);  // at least a frame a tick: the walk ends
        run_unmixed_tick(sound);
    }
    return std::min(frames, longest);
}

}  // namespace melovra::tools
