// melovra render: a tune through the real sequencer, mixer and output driver
// on a headless machine, written as the frames render_step produced.
#include <fmt/core.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "files.h"
#include "host/capture/wav.h"
#include "music/tune_format.h"
#include "output/offline_render.h"
#include "printable.h"
#include "sound_file.h"
#include "output/stereo_separation.h"
#include "soundmem/arena.h"
#include "tune_drive.h"

namespace {

using namespace melovra;

constexpr uint32_t longest_seconds = 60 * 60;  // a tune that never wraps stops here

struct RenderOptions {
    std::string tune;
    std::string output;
    std::string card = "pro";
    double seconds = 0;
    uint32_t loops = 0;
    bool raw = false;
    std::string format;  // empty: by the output's extension
    int separation = full_separation;
    bool split_channels = false;
};

// A bar on the terminal (stderr), redrawn after every half.
class Progress {
public:
    Progress() : shown_(::isatty(STDERR_FILENO) != 0) {}
    ~Progress() {
        if (shown_ && drawn_) fmt::print(stderr, "\n");
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(uint64_t frames, uint64_t total, uint16_t rate) {
        if (!shown_) return;
        drawn_ = true;
        const double seconds = double(frames) / rate;
        if (total == 0) {
            fmt::print(stderr, "\rrendering {:.1f} s", seconds);
            return;
        }
        constexpr int width = 40;
        const auto filled = static_cast<size_t>(width * std::min(1.0, double(frames) / double(total)));
        fmt::print(stderr, "\r[{}{}] {:.1f} / {:.1f} s", std::string(filled, '#'), std::string(width - filled, '.'), seconds,
                   double(total) / rate);
    }

private:
    bool shown_;
    bool drawn_ = false;
};

// One file: the tune rendered to `output`, with the channels in `muted`
// heard as silence (a stem), separated as asked.
void render_file(const RenderOptions& options, const tools::TuneDrive& drive, const std::string& output, uint32_t muted) {
    const auto model = options.card == "sb" ? platform::CardConfig::Model::sound_blaster : platform::CardConfig::Model::sound_blaster_pro;
    RenderLength length{.seconds = options.seconds, .longest_seconds = longest_seconds};
    if (options.seconds == 0) length.loops = options.loops == 0 ? 1 : options.loops;

    const tools::SoundFormat format =
        options.format.empty() ? tools::sound_format_of(output) : *tools::sound_format_named(options.format);

    // Each half goes to the file as it is rendered: bare bytes, the exact
    // 8-bit WAV, or through libsndfile (whose writer learns the title once
    // the tune is loaded).
    std::optional<host::WavWriter> wav;
    std::optional<tools::FileWriter> raw;
    std::optional<tools::SoundFileWriter> encoded;
    std::string title;
    const auto open_output = [&] {
        if (raw || wav || encoded) return;
        if (options.raw) raw.emplace(output);
        else if (format == tools::SoundFormat::wav) wav.emplace(output);
        else encoded.emplace(output, format, title);
    };
    uint64_t bytes_written = 0;
    std::vector<uint8_t> separated;
    RenderFormat result;
    {
        Progress progress;
        result = stream_tune(
            model, drive.directory(),
            [&](SoundSystem& sound) {
                tools::load_from_drive(sound, drive);
                title = tools::printable(TuneView(sound.machine.memory, arena_base).text_line(0));
                sound.mixer.muted_channels = muted;
            },
            length,
            [&](std::span<const uint8_t> rendered, const RenderFormat& f) {
                open_output();
                std::span<const uint8_t> bytes = rendered;
                if (f.channels == 2 && options.separation < full_separation) {
                    separated.assign(rendered.begin(), rendered.end());
                    apply_stereo_separation(separated, options.separation);
                    bytes = separated;
                }
                if (raw) raw->write(bytes);
                else if (wav) wav->write(bytes, f.rate, f.channels);
                else encoded->write(bytes, f.rate, f.channels);
                bytes_written += bytes.size();
            },
            [&](uint64_t frames, uint64_t total, uint16_t rate) { progress.update(frames, total, rate); });
    }
    open_output();
    if (raw) raw->finish();
    else if (wav) wav->finish();
    else if (encoded) encoded->finish();

    const uint64_t frames = bytes_written / result.channels;
    const uint32_t file_rate = options.raw ? result.rate : tools::stored_rate(format, result.rate);
    fmt::print("{}: {:.2f} s, {} frames, {} Hz {}{}{}\n", output, double(frames) / result.rate, frames, result.rate,
               result.channels == 2 ? "stereo" : "mono",
               file_rate != result.rate ? fmt::format(", stored at {} Hz", file_rate) : "",
               length.loops != 0 && frames == uint64_t{longest_seconds} * result.rate ? " (the tune never wrapped)" : "");
}

// NAME.EXT -> NAME-07.EXT for channel 6.
std::string stem_name(const std::string& output, uint16_t channel) {
    const std::filesystem::path path(output);
    std::filesystem::path stem = path.parent_path() / path.stem();
    stem += fmt::format("-{:02}", channel + 1);
    stem += path.extension();
    return stem.string();
}

void run_render(const RenderOptions& options) {
    const tools::TuneDrive drive(options.tune);
    if (!options.split_channels) {
        render_file(options, drive, options.output, 0);
        return;
    }
    // One file per channel, each that channel alone on its own side; the
    // files together hold every channel of the tune.
    const tools::LoadedTune loaded(options.tune);
    const uint16_t channels = TuneView(loaded.machine.memory, arena_base).channel_count();
    for (uint16_t c = 0; c < channels && c < 32; ++c) render_file(options, drive, stem_name(options.output, c), ~(1u << c));
}

void setup(CLI::App& app, int& /*exit_code*/) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* cmd = app.add_subcommand("render", "Render a tune to WAV, FLAC, Ogg, Opus or MP3 through the player's sequencer, mixer and driver");
    cmd->add_option("tune", options->tune, "tune file (.QSX)")->required()->check(CLI::ExistingFile);
    cmd->add_option("-o,--output", options->output,
                    "file to write: .wav, .flac, .ogg (Vorbis), .opus or .mp3 by its extension, WAV for any other name; bare bytes with --raw")
        ->required();
    cmd->add_option("--format", options->format, "the file's format whatever its name: wav, flac, ogg, opus or mp3")
        ->check(CLI::IsMember({"wav", "flac", "ogg", "opus", "mp3"}, CLI::ignore_case));
    cmd->add_option("--card", options->card, "pro: Sound Blaster Pro, stereo at 22,727 Hz; sb: Sound Blaster, mono at 22,222 Hz")
        ->capture_default_str()
        ->check(CLI::IsMember({"pro", "sb"}));
    auto* seconds = cmd->add_option("--seconds", options->seconds, "length in seconds of output")->check(CLI::Range(0.001, 86400.0));
    cmd->add_option("--loops", options->loops, "stop where the order list has wrapped this many times (default 1)")
        ->check(CLI::Range(1u, 1000u))
        ->excludes(seconds);
    cmd->add_flag("--raw", options->raw, "write the bare unsigned 8-bit samples, no WAV header")->excludes("--format");
    cmd->add_option("--stereo-separation", options->separation,
                    "percent: 100 the card's hard panning (the bytes as they are), 0 mono, between a mix of the sides")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
    cmd->add_flag("--split-channels", options->split_channels,
                  "one file per channel, NAME-01.EXT ..., each that channel alone through the same mixer on its own side");
    cmd->footer(
        "The output is unsigned 8-bit PCM at the card's rate, exactly the frames the player's render step\n"
        "produces, in order, filled half by half as the program fills them when it keeps up. The card plays\n"
        "the same bytes, after one half (0.32 s) of silence. The same tune and options always give the same\n"
        "file. A tune wraps where its play position goes back (the end of its order list, or a jump); one that\n"
        "never wraps stops after an hour.\n\n"
        "WAV holds those bytes exactly; FLAC holds the same samples losslessly at the card's rate; Ogg Vorbis\n"
        "keeps the card's rate; Opus and MP3 take only standard rates, so their sound is resampled to 48,000\n"
        "and 44,100 Hz. The tune's title goes into the file's tags where the format has them.");
    cmd->callback([options] { run_render(*options); });
}

const bool registered = tools::register_command(&setup);

}  // namespace
