// melovra render: a tune through the real sequencer, mixer and output driver
// on a headless machine, written as the frames render_step produced.
#include <fmt/core.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "files.h"
#include "files/stop_signals.h"
#include "host/capture/wav.h"
#include "output/offline_render.h"
#include "tune_drive.h"

namespace {

using namespace melovra;

constexpr uint32_t longest_seconds = 60 * 60;  // a tune that never wraps stops here, and the most --seconds takes

struct RenderOptions {
    std::string tune;
    std::string output;
    std::string card = "pro";
    double seconds = 0;
    uint32_t loops = 0;
    bool raw = false;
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

void run_render(const RenderOptions& options) {
    tools::refuse_overwriting(options.output, {options.tune});
    const tools::TuneDrive drive(options.tune);
    const auto model = options.card == "sb" ? platform::CardConfig::Model::sound_blaster : platform::CardConfig::Model::sound_blaster_pro;
    RenderLength length{.seconds = options.seconds, .longest_seconds = longest_seconds};
    if (options.seconds == 0) length.loops = options.loops == 0 ? 1 : options.loops;

    // Each half goes to the file as it is rendered; a stop signal ends the
    // render between halves and the file is not put in place.
    std::optional<host::WavWriter> wav;
    std::optional<files::OutputFile> raw;
    if (options.raw) raw.emplace(tools::open_output(options.output));
    else wav.emplace(tools::open_output(options.output));
    uint64_t bytes_written = 0;
    RenderFormat result;
    {
        Progress progress;
        result = stream_tune(
            model, drive.directory(), [&](SoundSystem& sound) { tools::load_from_drive(sound, drive); }, length,
            [&](std::span<const uint8_t> bytes, const RenderFormat& format) {
                files::throw_if_stopped();
                if (raw) raw->write(bytes);
                else wav->write(bytes, format.rate, format.channels);
                bytes_written += bytes.size();
            },
            [&](uint64_t frames, uint64_t total, uint16_t rate) { progress.update(frames, total, rate); });
    }
    files::throw_if_stopped();
    if (raw) raw->commit();
    else wav->finish();

    const uint64_t frames = bytes_written / result.channels;
    fmt::print(options.output == "-" ? stderr : stdout, "{}: {:.2f} s, {} frames, {} Hz {}{}\n", options.output, double(frames) / result.rate, frames, result.rate,
               result.channels == 2 ? "stereo" : "mono",
               length.loops != 0 && frames == uint64_t{longest_seconds} * result.rate ? " (the tune never wrapped)" : "");
}

void setup(CLI::App& app, int& /*exit_code*/) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* cmd = app.add_subcommand("render", "Render a tune to a WAV file through the player's sequencer, mixer and driver");
    cmd->add_option("tune", options->tune, "tune file (.QSX)")->required();
    cmd->add_option("-o,--output", options->output, "file to write (WAV, or bare bytes with --raw; - for standard output)")->required();
    cmd->add_option("--card", options->card, "pro: Sound Blaster Pro, stereo at 22,727 Hz; sb: Sound Blaster, mono at 22,222 Hz")
        ->capture_default_str()
        ->check(CLI::IsMember({"pro", "sb"}));
    auto* seconds = cmd->add_option("--seconds", options->seconds, "length in seconds of output, at most 3600")
                        ->check(CLI::Range(0.001, double{longest_seconds}));
    cmd->add_option("--loops", options->loops, "stop where the order list has wrapped this many times (default 1)")
        ->check(CLI::Range(1u, 1000u))
        ->excludes(seconds);
    cmd->add_flag("--raw", options->raw, "write the bare unsigned 8-bit samples, no WAV header");
    cmd->footer(
        "The output is unsigned 8-bit PCM at the card's rate, exactly the frames the player's render step\n"
        "produces, in order, filled half by half as the program fills them when it keeps up. The card plays\n"
        "the same bytes, after one half (0.32 s) of silence. The same tune and options always give the same\n"
        "file. A tune wraps where its play position goes back (the end of its order list, or a jump); one that\n"
        "never wraps stops after an hour, which is also the longest --seconds.\n"
        "A render stopped by Ctrl-C (SIGINT), SIGTERM or SIGHUP leaves an existing file as it was, and no\n"
        "new one (exit 130, 143, 129). To standard output (-o -) the WAV header gives the streaming sizes\n"
        "(0xFFFFFFFF), as the length is not known when it goes out.");
    cmd->callback([options] { run_render(*options); });
}

const bool registered = tools::register_command(&setup);

}  // namespace
