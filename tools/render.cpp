// melovra render: a tune through the real sequencer, mixer and output driver
// on a headless machine, written as the frames render_step produced.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "files.h"
#include "files/stop_signals.h"
#include "host/capture/wav.h"
#include "output/prime_sequencer.h"
#include "render/offline_render.h"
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

// Minutes and seconds, "2:37".
std::string clock_time(double seconds) {
    const auto whole = static_cast<uint64_t>(seconds + 0.5);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// The frames `loops` passes of the order list take, found by running the
// tune's sequencer alone (nothing mixed, so it takes a moment): the length
// the progress line counts towards when the render ends at a wrap. The
// render itself finds the wrap in what it played.
uint64_t frames_of_loops(const std::string& tune, uint16_t rate, uint32_t loops, uint64_t longest) {
    tools::LoadedTune loaded(tune);
    SoundSystem& sound = loaded.sound;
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

// A line on the terminal (stderr) only: the part done, the wall time taken
// and left, and the length rendered of the whole length. Redrawn at most ten
// times a second; finish() draws the end, and the line is ended either way.
class Progress {
public:
    // `length` gives the whole length in frames at a rate when the render
    // cannot say it before its end (it stops at a wrap still to come).
    explicit Progress(std::function<uint64_t(uint16_t rate)> length)
        : shown_(::isatty(STDERR_FILENO) != 0), length_(std::move(length)), started_(Clock::now()) {}
    ~Progress() {
        if (shown_ && drawn_) fmt::print(stderr, "\n");
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(uint64_t frames, uint64_t total, uint16_t rate) {
        if (!shown_) return;
        frames_ = frames;
        rate_ = rate;
        if (total != 0) total_ = total;
        else if (total_ == 0) total_ = std::max<uint64_t>(1, length_(rate));
        const auto now = Clock::now();
        if (drawn_ && now - last_drawn_ < std::chrono::milliseconds(100)) return;
        last_drawn_ = now;
        drawn_ = true;
        draw();
    }

    // The render is complete: what it reached is the whole length.
    void finish() {
        if (!shown_ || !drawn_) return;
        total_ = frames_;
        draw();
    }

private:
    using Clock = std::chrono::steady_clock;

    void draw() const {
        const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
        const double done = total_ == 0 ? 1.0 : std::min(1.0, double(frames_) / double(total_));
        const double left = done > 0 ? elapsed * (1 - done) / done : 0;
        const std::string line = fmt::format("rendering {:3.0f}%, {} elapsed, {} left ({} of {})", 100 * done, clock_time(elapsed),
                                             clock_time(left), clock_time(double(frames_) / rate_), clock_time(double(total_) / rate_));
        fmt::print(stderr, "\r{:<64}", line);
    }

    bool shown_;
    bool drawn_ = false;
    std::function<uint64_t(uint16_t rate)> length_;
    Clock::time_point started_, last_drawn_;
    uint64_t frames_ = 0, total_ = 0;
    uint16_t rate_ = 1;
};

void run_render(const RenderOptions& options) {
    tools::refuse_overwriting(options.output, {options.tune});
    const tools::TuneDrive drive(options.tune);
    const auto model = tools::card_model(options.card);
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
        Progress progress([&](uint16_t rate) { return frames_of_loops(options.tune, rate, length.loops, uint64_t{longest_seconds} * rate); });
        result = stream_tune(
            model, drive.directory(), [&](SoundSystem& sound) { tools::load_from_drive(sound, drive); }, length,
            [&](std::span<const uint8_t> bytes, const RenderFormat& format) {
                files::throw_if_stopped();
                if (raw) raw->write(bytes);
                else wav->write(bytes, format.rate, format.channels);
                bytes_written += bytes.size();
            },
            [&](uint64_t frames, uint64_t total, uint16_t rate) { progress.update(frames, total, rate); });
        progress.finish();
    }
    files::throw_if_stopped();
    if (raw) raw->commit();
    else wav->finish();

    const uint64_t frames = bytes_written / result.channels;
    fmt::print(tools::report_stream(options.output), "{}: {:.2f} s, {} frames, {} Hz {}{}\n", options.output, double(frames) / result.rate, frames, result.rate,
               result.channels == 2 ? "stereo" : "mono",
               length.loops != 0 && frames == uint64_t{longest_seconds} * result.rate ? " (the tune never wrapped)" : "");
}

void setup(CLI::App& app, int& /*exit_code*/) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* cmd = app.add_subcommand("render", "Render a tune to a WAV file through the player's sequencer, mixer and driver");
    cmd->add_option("TUNE", options->tune, "tune file (.QSX)")->required();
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
