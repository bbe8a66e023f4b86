#include "render/tune_drive.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <fmt/core.h>

#include "data/program_calls.h"
#include "files/input_file.h"
#include "files/input_kinds.h"
#include "import/mod_import.h"
#include "music/tune_format.h"
#include "music/tune_writer.h"
#include "output/prime_sequencer.h"
#include "output/sound_system.h"
#include "platform/console_capture.h"
#include "platform/exits.h"
#include "render/import_summary.h"
#include "soundmem/arena.h"
#include "soundmem/tune_loader.h"

namespace melovra {

namespace {

// 64 KiB, about what the program's load image takes.
constexpr uint16_t program_block_paragraphs = 0x1000;

std::string trimmed(std::string s) {
    const auto last = s.find_last_not_of(" \r\n");
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

// What keeps `bytes` from being a tune file, in a few words; nothing when the
// loader would take it. The loader reads nothing but the channel count before
// it plays a file, so that count is all a tune is known by.
std::optional<std::string> not_a_tune(std::span<const uint8_t> bytes) {
    if (bytes.size() < tune_layout::channel_count + 2) return fmt::format("{} bytes, too short for one", bytes.size());
    const uint16_t channels =
        static_cast<uint16_t>(bytes[tune_layout::channel_count] | bytes[tune_layout::channel_count + 1] << 8);
    if (channels == 0 || channels > max_channels) {
        return fmt::format("its channel count at offset 0x820 would be {}; a tune has 1 to {}", channels, max_channels);
    }
    return std::nullopt;
}

// What keeps `bytes` from being a module: the tag it has at offset 1080 when
// that is text (another tracker's, such as FLT8), else that it has none.
std::string not_a_module(std::span<const uint8_t> bytes) {
    constexpr size_t tag_at = 1080, tag_size = 4;
    const bool text =
        bytes.size() >= tag_at + tag_size && std::all_of(bytes.begin() + tag_at, bytes.begin() + tag_at + tag_size,
                                                         [](uint8_t c) { return c > 0x20 && c < 0x7F; });
    if (!text) return "no M.K., FLT4 or NCHN tag at offset 1080";
    const std::string tag(bytes.begin() + tag_at, bytes.begin() + tag_at + tag_size);
    return fmt::format("its tag at offset 1080, \"{}\", is none of M.K., M!K!, FLT4, 1CHN..9CHN, 10CH..32CH", tag);
}

}  // namespace

TuneDrive open_tune(const std::filesystem::path& file, bool show_summary) {
    const std::vector<uint8_t> bytes = files::read_input(file, files::module_input);
    if (is_module(bytes)) {
        ImportResult imported;
        try {
            imported = import_mod(bytes);
        } catch (const ImportError& e) {
            throw TuneError(fmt::format("{}: {}", file.string(), e.what()));
        }
        if (show_summary) print_import_summary(imported);
        return TuneDrive(file, write_tune(imported.tune));
    }
    if (const auto why = not_a_tune(bytes)) {
        throw TuneError(fmt::format(
            "{} is neither a tune file ({}) nor a module ({}); give a tune file (.QSX) or a 31-sample module",
            file.string(), *why, not_a_module(bytes)));
    }
    return TuneDrive(file);
}

TuneDrive::TuneDrive(const std::filesystem::path& file)
    : file_(file), drive_(platform::SingleFile{std::string(dos_name), file}) {
    files::check_input(file, files::tune_input);
}

TuneDrive::TuneDrive(const std::filesystem::path& file, std::vector<uint8_t> tune)
    : file_(file),
      drive_(
          platform::SingleFile{std::string(dos_name), std::make_shared<const std::vector<uint8_t>>(std::move(tune))}) {}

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
        throw TuneError(message);
    }
}

LoadedTune::LoadedTune(const std::filesystem::path& file) : LoadedTune(open_tune(file, true)) {}

LoadedTune::LoadedTune(const TuneDrive& drive) : machine({.drive = drive.drive(), .card = std::nullopt}) {
    dos_resize_program_block(machine, program_block_paragraphs);
    load_from_drive(sound, drive);
}

uint64_t stream_length(SoundSystem& sound, uint16_t rate, const StopRule& stop) {
    const uint64_t longest = stop.frame_limit(rate);
    if (stop.loops == 0) return longest;
    const uint32_t loops = stop.loops;
    sound.driver.output_rate = rate;
    prime_sequencer(sound);
    uint32_t wraps = 0;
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

}  // namespace melovra
