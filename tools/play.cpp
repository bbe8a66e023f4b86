// melovra play: tunes and modules to the sound device, through the same
// loader, sequencer, mixer and driver as render, so the device gets the bytes
// render writes. On a terminal a status line of what is heard — order
// position, pattern, row, speed, tempo and a level meter per channel, from
// the player's status snapshots at the frame the device is playing — and keys.
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "argument_rules.h"
#include "command.h"
#include "files/named_output.h"
#include "files/standard_streams.h"
#include "files/stop_signals.h"
#include "host/live/quiet_sound_library.h"
#include "music/tune_format.h"
#include "output/stereo_separation.h"
#include "platform/printable.h"
#include "render/heard_status.h"
#include "render/render_stream.h"
#include "render/sound_device.h"
#include "render/tune_drive.h"
#include "shell/start_up.h"
#include "soundmem/arena.h"
#include "terminal/session.h"
#include "terminal/status_line.h"

namespace {

using namespace melovra;
using terminal::Key;

constexpr uint32_t ahead_halves = 2;           // queued beyond what plays: 0.63 s, never an underrun
constexpr auto status_period = std::chrono::milliseconds(100);
constexpr int max_volume = 100;  // percent: the bytes as rendered

struct PlayOptions {
    std::vector<std::string> files;
    std::string card = "pro";
    bool loop = false;
    bool shuffle = false;
    double seconds = 0;
    int separation = full_separation;
};

// What a file plays: the tune served to the machine and what the user sees.
struct Playable {
    TuneDrive drive;
    std::string title;
    StopRule stop;
    uint64_t length_frames = 0;  // to the first wrap, or --seconds
    uint16_t orders = 0;
};

Playable prepare(const std::string& file, const PlayOptions& o, bool first_time) {
    TuneDrive drive = open_tune(file, first_time);
    // Each file ends at its first wrap, unless it loops or plays for
    // --seconds; its length is one pass without mixing, or --seconds.
    const StopRule stop{.seconds = o.seconds, .loops = !o.loop && o.seconds == 0 ? 1u : 0u};
    const StopRule length{
        .seconds = o.seconds, .loops = o.seconds > 0 ? 0u : 1u, .longest_seconds = tools::longest_seconds};
    LoadedTune loaded(drive);
    const uint16_t rate = output_rate_of(tools::card_model(o.card));
    return Playable{
        .drive = std::move(drive),
        .title = platform::printable(TuneView(loaded.machine.memory, arena_base).text_line(0)),
        .stop = stop,
        .length_frames = stream_length(loaded.sound, rate, length),
        .orders = loaded.sound.sequencer.order_count(),
    };
}

class Player {
public:
    explicit Player(const PlayOptions& o) : o_(o) {}
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Every file in turn; one that cannot be played is named on stderr and
    // skipped, as module players do, and the exit status is then 1.
    int run(std::vector<std::string> files) {
        if (o_.shuffle) std::shuffle(files.begin(), files.end(), std::mt19937(std::random_device{}()));
        std::vector<bool> seen(files.size(), false), unplayable(files.size(), false);
        size_t index = 0;
        bool back = false;
        while (index < files.size()) {
            if (!unplayable[index]) {
                const bool first_time = !seen[index];
                seen[index] = true;
                terminal_.clear_status();  // the last file's status line gives way
                std::optional<Playable> p;
                try {
                    p = prepare(files[index], o_, first_time);
                } catch (const std::exception& e) {  // not read, not imported or not loaded
                    files::error_line(fmt::format("melovra: {}\n", platform::printable_utf8(e.what())));
                    unplayable[index] = true;
                }
                if (p) {
                    const std::optional<Key> ended = play(files[index], *p);
                    if (ended == Key::quit) break;
                    back = ended == Key::previous;
                }
            }
            index = step(unplayable, index, back);
        }
        return std::find(unplayable.begin(), unplayable.end(), true) == unplayable.end() ? 0 : 1;
    }

private:
    uint16_t rate() const { return device_rate_; }

    // The next file to play after `index`: back to the nearest playable one
    // before it (none: `index` again, as p on the first file starts it
    // again), else the one after it.
    static size_t step(const std::vector<bool>& unplayable, size_t index, bool back) {
        if (back) {
            for (size_t j = index; j-- > 0;) {
                if (!unplayable[j]) return j;
            }
            if (!unplayable[index]) return index;
        }
        return index + 1;
    }

    // Plays one file to its end (or a key's); the key that ended it, or
    // none at its end.
    std::optional<Key> play(const std::string& file, Playable& p) {
        RenderStream stream(
            tools::card_model(o_.card), p.drive.drive(), [&](SoundSystem& s) { load_from_drive(s, p.drive); }, p.stop);
        HeardStatus heard;
        bool paused = false, started = false;
        std::vector<uint8_t> half, unqueued;
        auto next_status = std::chrono::steady_clock::now();

        const auto render_more = [&] {
            const RenderStream::Half& rendered = stream.next_half();
            heard.note(rendered, stream.sound().sequencer);
            half.assign(rendered.bytes.begin(), rendered.bytes.end());
            if (stream.channels() == 2) apply_stereo_separation(half, o_.separation);
            for (uint8_t& b : half) b = static_cast<uint8_t>(128 + (int{b} - 128) * volume_ / max_volume);
            unqueued.insert(unqueued.end(), half.begin(), half.end());
            if (started) device_->queue(std::exchange(unqueued, {}));
        };
        // The first halves are rendered before the device opens and queued
        // before it starts (a paused device plays silence): it plays the
        // stream from its first byte.
        if (device_) device_->pause(true);
        for (uint32_t i = 0; i < ahead_halves && !stream.ended(); ++i) render_more();
        if (!device_) {
            host::live::quiet_sound_library_errors();  // a failure is ours to say, in one line
            device_ = std::make_unique<SoundDevice>(stream.output_rate(), stream.channels());
        }
        device_rate_ = stream.output_rate();
        SoundDevice& dev = *device_;
        dev.clear();
        dev.queue(std::exchange(unqueued, {}));
        if (!terminal_.has_status_line()) {
            fmt::print("{}: \"{}\", {}\n", platform::printable_utf8(file), p.title,
                       terminal::play_clock(p.length_frames, rate()));
        }
        std::fflush(stdout);
        dev.pause(false);
        started = true;

        while (true) {
            files::throw_if_stopped();  // the terminal and the device are put back as it unwinds
            // An end of input or an error on the terminal is a hang-up that
            // came without SIGHUP (the shell that had it did not pass it on).
            if (terminal_.hung_up()) throw files::Interrupted{SIGHUP};
            if (!stream.ended() && dev.waiting_frames() < ahead_halves * half_frames) render_more();
            if (stream.ended() && dev.waiting_frames() == 0) return std::nullopt;
            // Keys typed in one burst are taken one a turn; those after one
            // that ends the file are for the next.
            while (const std::optional<Key> key = terminal_.next_key()) {
                const Key k = *key;
                switch (k) {
                case Key::quit:
                case Key::next:
                case Key::previous:
                    dev.clear();
                    return k;
                case Key::space:
                    paused = !paused;
                    dev.pause(paused);
                    break;
                case Key::louder: volume_ = std::min(max_volume, volume_ + 10); break;
                case Key::softer: volume_ = std::max(0, volume_ - 10); break;
                case Key::left:
                case Key::right: {
                    const HeardStatus::Entry* now = heard.at(dev.played_frames());
                    const int position = (now ? now->status.position.order_position : 0) + (k == Key::right ? 1 : -1);
                    if (position < 0 || position >= p.orders) break;
                    // What is queued is dropped; the stream goes on from the
                    // new position after what was heard.
                    dev.drop_queued();
                    const uint64_t played = dev.played_frames();
                    heard.forget_after(played);
                    stream.seek(static_cast<uint16_t>(position), played);
                    break;
                }
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (terminal_.has_status_line() && now >= next_status) {
                next_status += status_period;
                if (next_status < now) next_status = now + status_period;  // after a stop, no redraws to catch up
                show_status(file, p, heard.at(dev.played_frames()), dev.played_frames(), paused);
            }
            terminal_.wait(std::chrono::milliseconds(10));
        }
    }

    void show_status(const std::string& file, const Playable& p, const HeardStatus::Entry* h, uint64_t played,
                     bool paused) {
        const terminal::PlayStatus status{.name = platform::printable(std::filesystem::path(file).filename().string()),
                                          .title = p.title,
                                          .played = played,
                                          .length = p.length_frames,
                                          .rate = rate(),
                                          .heard = h ? &h->status : nullptr,
                                          .speed = h ? h->speed : uint8_t{0},
                                          .tempo = h ? h->tempo : uint8_t{0},
                                          .orders = p.orders,
                                          .volume = volume_,
                                          .paused = paused};
        terminal_.show_status(terminal::status_line(status, terminal_.status_columns()));
    }

    const PlayOptions& o_;
    terminal::Session terminal_;
    std::unique_ptr<SoundDevice> device_;
    int volume_ = max_volume;
    uint16_t device_rate_ = 22727;
};

void run_play(const PlayOptions& o, int& exit_code) {
    Player player(o);
    exit_code = player.run(o.files);
}

void setup(CLI::App* cmd, int& exit_code) {
    auto options = std::make_shared<PlayOptions>();
    cmd->add_option("FILE", options->files,
                    "tune files (.QSX) and modules (known by their content, imported on the fly)")
        ->required();
    cmd->add_option("--card", options->card, "pro: Sound Blaster Pro, stereo at 22,727 Hz; sb: Sound Blaster, mono at 22,222 Hz")
        ->capture_default_str()
        ->check(CLI::IsMember({"pro", "sb"}));
    cmd->add_flag("--loop", options->loop, "repeat each file instead of ending it where its order list wraps");
    cmd->add_flag("--shuffle", options->shuffle, "play the files in a random order");
    cmd->add_option("--seconds", options->seconds, "play this long of each file, at most 3600")
        ->check(tools::in_range(0.001, double{tools::longest_seconds}));
    cmd->add_option("--stereo-separation", options->separation,
                    "percent: 100 the card's hard panning (the bytes as they are), 0 mono, between a mix of the sides")
        ->capture_default_str()
        ->check(tools::in_range(0, 100));
    cmd->footer(
        "The sound device gets exactly the bytes `melovra render --raw` writes, at the card's rate.\n"
        "Keys on a terminal: space pause, n or Enter next file, p or Backspace previous file, left/right\n"
        "previous/next order position, + and - the volume of this program's output, q or Esc quit.\n"
        "Not on a terminal: one line per file and no keys. Without a sound device: one line, exit 1.\n"
        "Job control: Ctrl+Z stops it with the terminal as it was; fg goes on. In the background (&, bg)\n"
        "it plays on without keys or status line. A hang-up (SIGHUP, or the terminal gone) ends it: 129.");
    cmd->callback([options, &exit_code] { run_play(*options, exit_code); });
}

const bool registered = tools::register_command(
    "play", "Play tunes and modules on the sound device with a status line and keys", &setup);

}  // namespace
