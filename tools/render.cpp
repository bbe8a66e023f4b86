// melovra render: a tune through the real sequencer, mixer and output driver
// on a headless machine, written as the frames render_step produced.
#include <fmt/core.h>
#include <fmt/ranges.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "argument_rules.h"
#include "command.h"
#include "files/file_kind.h"
#include "files/named_output.h"
#include "files/output_set.h"
#include "files/stop_signals.h"
#include "music/tune_format.h"
#include "output/stereo_separation.h"
#include "platform/printable.h"
#include "render/render_stream.h"
#include "render/sound_sink.h"
#include "render/tune_drive.h"
#include "soundmem/arena.h"
#include "terminal/render_progress.h"

namespace {

using namespace melovra;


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

// Without --seconds a render stops at a wrap: --loops of them, 0 taken as 1.
uint32_t loops_to_render(const RenderOptions& options) { return options.loops == 0 ? 1 : options.loops; }

// The length the progress line counts towards when the render ends at a
// wrap; the render itself finds the wrap in what it played. Found once per
// rate, however many files (stems) are rendered of the tune.
class LoopLength {
public:
    LoopLength(const TuneDrive& drive, uint32_t loops) : drive_(drive), loops_(loops) {}

    uint64_t frames(uint16_t rate) {
        if (rate != rate_) {
            LoadedTune loaded(drive_);
            frames_ = stream_length(loaded.sound, rate, {.loops = loops_, .longest_seconds = tools::longest_seconds});
            rate_ = rate;
        }
        return frames_;
    }

private:
    const TuneDrive& drive_;
    uint32_t loops_;
    uint16_t rate_ = 0;
    uint64_t frames_ = 0;
};

// One file: the tune rendered into `out`, named `output` on the command
// line, with the channels in `muted` heard as silence (a stem), separated as
// asked. Returns the line saying what was written.
std::string render_file(const RenderOptions& options, const TuneDrive& drive, LoopLength& loop_length,
                        files::OutputFile out, const std::string& output, uint32_t muted) {
    StopRule stop{.seconds = options.seconds, .longest_seconds = tools::longest_seconds};
    if (options.seconds == 0) stop.loops = loops_to_render(options);
    const SoundFormat format = options.format.empty() ? sound_format_of(output) : *sound_format_named(options.format);

    // Each half goes to the file as it is rendered. A stop signal ends the
    // render between halves and the file is not put in place.
    std::string title;
    RenderStream stream(
        tools::card_model(options.card), drive.drive(),
        [&](SoundSystem& sound) {
            load_from_drive(sound, drive);
            title = platform::printable(TuneView(sound.machine.memory, arena_base).text_line(0));
            sound.mixer.muted_channels = muted;
        },
        stop);
    const std::unique_ptr<SoundSink> sink =
        open_sound_sink(std::move(out), options.raw ? std::nullopt : std::optional(format), title);
    const uint16_t rate = stream.output_rate();
    const uint8_t channels = stream.channels();
    std::vector<uint8_t> separated;
    {
        terminal::RenderProgress progress([&](uint16_t r) { return loop_length.frames(r); });
        while (!stream.ended()) {
            const std::span<const uint8_t> rendered = stream.next_half().bytes;
            files::throw_if_stopped();
            std::span<const uint8_t> bytes = rendered;
            if (channels == 2 && options.separation < full_separation) {
                separated.assign(rendered.begin(), rendered.end());
                apply_stereo_separation(separated, options.separation);
                bytes = separated;
            }
            sink->write(bytes, rate, channels);
            progress.update(stream.frames(), stream.length(), rate);
        }
        progress.finish();
    }
    files::throw_if_stopped();
    sink->finish();

    const uint64_t frames = stream.frames();
    const uint32_t file_rate = options.raw ? rate : stored_rate(format, rate);
    return fmt::format(
        "{}: {:.2f} s, {} frames, {} Hz {}{}{}\n", platform::printable_utf8(output), double(frames) / rate, frames,
        rate, channels == 2 ? "stereo" : "mono", file_rate != rate ? fmt::format(", stored at {} Hz", file_rate) : "",
        stop.loops != 0 && frames == uint64_t{tools::longest_seconds} * rate ? " (the tune never wrapped)" : "");
}

// The stems of a tune have at most one per channel the mixer mixes.
constexpr uint16_t most_stems = 32;

// NAME.EXT -> NAME-07.EXT for channel 6.
std::string stem_name(const std::string& output, uint16_t channel) {
    const std::filesystem::path path(output);
    std::filesystem::path stem = path.parent_path() / path.stem();
    stem += fmt::format("-{:02}", channel + 1);
    stem += path.extension();
    return stem.string();
}

// The stems are named after -o, which must name a file where they can lie
// beside it; it need not exist, and it is never written.
void check_stem_base(const std::string& output) {
    if (output == "-") throw tools::UsageError("--split-channels writes one file per channel: -o - cannot take them");
    if (output.back() == '/')
        throw tools::UsageError(
            fmt::format("--split-channels: -o {} names a folder; give a file name the stems are named after", output));
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw tools::UsageError(fmt::format("--split-channels: -o {} is {}; give a file name the stems are named after",
                                            output, files::kind_name(st.st_mode)));
}

// Stems of an earlier render of a tune with more channels are not this
// render's, and are left alone; the user is told, as a folder holding
// NAME-01 to NAME-08 of which only four are new would mislead.
void warn_of_stale_stems(const std::string& output, uint16_t channels) {
    std::vector<std::string> stale;
    for (uint16_t c = channels; c < most_stems; ++c) {
        const std::string name = stem_name(output, c);
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0) stale.push_back(platform::printable_utf8(name));
    }
    if (stale.empty()) return;
    fmt::print(stderr, "melovra: warning: {} left as {} (the tune has {} channel{}; not from this render)\n",
               fmt::join(stale, ", "), stale.size() == 1 ? "it was" : "they were", channels, channels == 1 ? "" : "s");
}

// One file per channel, each that channel alone on its own side; the files
// together hold every channel of the tune, and are put in place together.
void render_stems(const RenderOptions& options, const TuneDrive& drive, LoopLength& loop_length) {
    const LoadedTune loaded(drive);
    const uint16_t channels = std::min(TuneView(loaded.machine.memory, arena_base).channel_count(), most_stems);
    std::vector<std::filesystem::path> names;
    for (uint16_t c = 0; c < channels; ++c) names.push_back(stem_name(options.output, c));
    files::OutputSet stems(names, std::vector<std::filesystem::path>{options.tune});
    std::string report;
    for (uint16_t c = 0; c < channels; ++c)
        report += render_file(options, drive, loop_length, stems.take(c), names[c].string(), ~(1u << c));
    files::throw_if_stopped();
    stems.commit();
    fmt::print("{}", report);
    warn_of_stale_stems(options.output, channels);
}

void run_render(const RenderOptions& options) {
    if (options.split_channels) check_stem_base(options.output);
    const TuneDrive drive = open_tune(options.tune, true);
    LoopLength loop_length(drive, loops_to_render(options));
    if (options.split_channels) {
        render_stems(options, drive, loop_length);
        return;
    }
    files::refuse_overwriting_named(options.output, {options.tune});
    const std::string written =
        render_file(options, drive, loop_length, files::open_named_output(options.output), options.output, 0);
    fmt::print(files::report_stream(options.output), "{}", written);
}

void setup(CLI::App* cmd, int& /*exit_code*/) {
    auto options = std::make_shared<RenderOptions>();
    cmd->add_option("TUNE", options->tune, "tune file (.QSX), or a module (known by its content, imported on the fly)")
        ->required();
    cmd->add_option("-o,--output", options->output,
                    "file to write: .wav, .flac, .ogg (Vorbis), .opus or .mp3 by its extension, WAV for any other name; bare bytes with "
                    "--raw; - for standard output")
        ->required();
    cmd->add_option("--format", options->format, "the file's format whatever its name: wav, flac, ogg, opus or mp3")
        ->check(CLI::IsMember({"wav", "flac", "ogg", "opus", "mp3"}, CLI::ignore_case));
    cmd->add_option("--card", options->card, "pro: Sound Blaster Pro, stereo at 22,727 Hz; sb: Sound Blaster, mono at 22,222 Hz")
        ->capture_default_str()
        ->check(CLI::IsMember({"pro", "sb"}));
    auto* seconds = cmd->add_option("--seconds", options->seconds, "length in seconds of output, at most 3600")
                        ->check(tools::in_range(0.001, double{tools::longest_seconds}));
    cmd->add_option("--loops", options->loops, "stop where the order list has wrapped this many times (default 1)")
        ->check(tools::in_range(1u, 1000u))
        ->excludes(seconds);
    cmd->add_flag("--raw", options->raw, "write the bare unsigned 8-bit samples, no WAV header")->excludes("--format");
    cmd->add_option("--stereo-separation", options->separation,
                    "percent: 100 the card's hard panning (the bytes as they are), 0 mono, between a mix of the sides")
        ->capture_default_str()
        ->check(tools::in_range(0, 100));
    cmd->add_flag("--split-channels", options->split_channels,
                  "one file per channel, NAME-01.EXT ..., each that channel alone through the same mixer on its own side");
    cmd->footer(
        "The output is unsigned 8-bit PCM at the card's rate, exactly the frames the player's render step\n"
        "produces, in order, filled half by half as the program fills them when it keeps up. The card plays\n"
        "the same bytes, after one half (0.32 s) of silence. The same tune and options always give the same\n"
        "file. A tune wraps where its play position goes back (the end of its order list, or a jump or break\n"
        "back or onto the row being played); one that never wraps stops after an hour, which is also the\n"
        "longest --seconds.\n"
        "A render stopped by Ctrl-C (SIGINT), SIGTERM or SIGHUP leaves an existing file as it was, and no\n"
        "new one (exit 130, 143, 129). To standard output (-o -) the WAV header gives the streaming sizes\n"
        "(0xFFFFFFFF), as the length is not known when it goes out.\n"
        "--split-channels checks every stem's name before it renders (a link, device, pipe or folder there is\n"
        "refused, as is the input), writes the stems aside and puts them in place together once the last is\n"
        "complete: stopped or failing, it leaves every old stem as it was and no new one. Stems beyond the\n"
        "tune's channels, left from an earlier render, are named on stderr and left alone.\n\n"
        "WAV holds those bytes exactly; FLAC holds the same samples losslessly at the card's rate; Ogg Vorbis\n"
        "keeps the card's rate; Opus and MP3 take only standard rates, so their sound is resampled to 48,000\n"
        "and 44,100 Hz. The tune's title goes into the file's tags where the format has them.");
    cmd->callback([options] {
        // Bare samples under an encoded format's name would pass for that
        // format until a player fails on them.
        const SoundFormat named = sound_format_of(options->output);
        if (options->raw && named != SoundFormat::wav)
            throw CLI::ValidationError(
                fmt::format("--raw writes bare samples, but {} names a {} file: name it .raw, or leave --raw out",
                            options->output, sound_format_name(named)));
        run_render(*options);
    });
}

const bool registered = tools::register_command(
    "render", "Render a tune to WAV, FLAC, Ogg, Opus or MP3 through the player's sequencer, mixer and driver", &setup);

}  // namespace
