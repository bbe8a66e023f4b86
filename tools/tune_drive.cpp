#include "tune_drive.h"

#include <algorithm>
#include <cstdlib>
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

std::string trimmed(std::string s) {
    const auto last = s.find_last_not_of(" \r\n");
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

}  // namespace

TuneDrive::TuneDrive(const std::filesystem::path& file) {
    files::check_input(file, tune_input);
    file_ = file;
    make_directory();
    std::error_code ec;
    const auto served = directory_ / std::string(dos_name);
    std::filesystem::create_symlink(std::filesystem::absolute(file), served, ec);
    if (ec) std::filesystem::copy_file(file_, served, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove_all(directory_, ec);  // the destructor does not run for a throwing constructor
        throw ToolError(fmt::format("{}: cannot be served to the machine ({})", file.string(), why));
    }
}

TuneDrive::TuneDrive(const std::filesystem::path& file, std::span<const uint8_t> tune) : file_(file) {
    make_directory();
    std::ofstream out(directory_ / std::string(dos_name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(tune.data()), static_cast<std::streamsize>(tune.size()));
    if (!out.flush()) {
        std::error_code ec;
        std::filesystem::remove_all(directory_, ec);
        throw ToolError(fmt::format("{}: cannot be served to the machine", file.string()));
    }
}

void TuneDrive::make_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "melovra-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw ToolError("cannot make a temporary directory");
    directory_ = pattern;
}

TuneDrive::~TuneDrive() {
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
}

void load_from_drive(SoundSystem& sound, const TuneDrive& drive) {
    // The program's messages are caught here and become the tool's own; the
    // machine's host is given back however the load ends.
    platform::ConsoleCapture console;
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
        if (const auto at = message.find(drive.dos_name); at != std::string::npos) {
            message.replace(at, drive.dos_name.size(), drive.file().string());
        }
        throw ToolError(message);
    }
}

LoadedTune::LoadedTune(const std::filesystem::path& file)
    : own_drive_(std::in_place, file), machine(machine_config(*own_drive_)) {
    load(*own_drive_);
}

LoadedTune::LoadedTune(const TuneDrive& drive) : machine(machine_config(drive)) { load(drive); }

platform::MachineConfig LoadedTune::machine_config(const TuneDrive& drive) {
    return {.drive = drive.directory(), .card = std::nullopt};
}

void LoadedTune::load(const TuneDrive& drive) {
    dos_resize_program_block(machine, program_block_paragraphs);
    load_from_drive(sound, drive);
}

uint64_t frames_of_loops(SoundSystem& sound, uint16_t rate, uint32_t loops, uint64_t longest) {
    sound.driver.output_rate = rate;
    prime_sequencer(sound);
    uint64_t frames = 0;
    uint32_t last = 0, wraps = 0;
    while (frames < longest) {
        const uint32_t position = uint32_t{sound.sequencer.status_order_position} << 8 | sound.sequencer.status_row;
        if (position < last && ++wraps == loops) break;
        last = position;
        frames += std::max<uint16_t>(1, sound.sequencer.frames_per_tick);  // at least a frame a tick: the walk ends
        run_unmixed_tick(sound);
    }
    return std::min(frames, longest);
}

}  // namespace melovra::tools
