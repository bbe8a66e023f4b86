// melovra play: tunes and modules to the sound device, through the same
// loader, sequencer, mixer and driver as render, so the device gets the bytes
// render writes. On a terminal a status line of what is heard — order
// position, pattern, row, speed, tempo and a level meter per channel, from
// the player's status snapshots at the frame the device is playing — and keys.
#include <SDL.h>
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "files.h"
#include "files/standard_streams.h"
#include "files/stop_signals.h"
#include "host/live/quiet_sound_library.h"
#include "music/tune_format.h"
#include "output/mixer.h"
#include "shell/start_up.h"
#include "render/offline_render.h"
#include "platform/printable.h"
#include "soundmem/arena.h"
#include "output/stereo_separation.h"
#include "terminal/columns.h"
#include "terminal/session.h"
#include "tune_drive.h"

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

// One status snapshot of the player, at the stream frame it applies from.
struct Heard {
    uint64_t frame = 0;
    uint8_t pattern = 0, order_position = 0, row = 0, speed = 0, tempo = 0;
    std::vector<uint8_t> levels;
};

// What a file plays: the tune served to the machine and what the user sees.
struct Playable {
    tools::TuneDrive drive;
    std::string title;
    uint64_t length_frames = 0;  // to the first wrap, or --seconds
    uint16_t orders = 0;
};

class Device {
public:
    Device(uint16_t rate, uint8_t channels) : channels_(channels) {
        host::live::quiet_sound_library_errors();  // a failure is ours to say, in one line
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw tools::ToolError(fmt::format("no audio device ({})", SDL_GetError()));
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_U8;
        want.channels = channels;
        want.samples = 512;
        id_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (id_ == 0) {
            const std::string why = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            throw tools::ToolError(fmt::format("no audio device ({})", why));
        }
    }
    ~Device() {
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    void queue(const std::vector<uint8_t>& bytes) {
        if (!bytes.empty()) SDL_QueueAudio(id_, bytes.data(), static_cast<uint32_t>(bytes.size()));
        queued_ += bytes.size();
    }
    // Frames of this file the device has taken so far.
    uint64_t played_frames() const { return dropped_at_ + (queued_ - SDL_GetQueuedAudioSize(id_)) / channels_; }
    uint64_t waiting_frames() const { return SDL_GetQueuedAudioSize(id_) / channels_; }
    // A new file: nothing queued, nothing played.
    void clear() {
        SDL_ClearQueuedAudio(id_);
        queued_ = 0;
        dropped_at_ = 0;
    }
    // A seek: what is queued is dropped, the count of played frames goes on.
    void drop_queued() {
        dropped_at_ = played_frames();
        SDL_ClearQueuedAudio(id_);
        queued_ = 0;
    }
    void pause(bool paused) { SDL_PauseAudioDevice(id_, paused ? 1 : 0); }

private:
    SDL_AudioDeviceID id_ = 0;
    uint8_t channels_;
    uint64_t queued_ = 0;      // bytes, since the last clear or drop
    uint64_t dropped_at_ = 0;  // frames played before the last drop
};

Playable prepare(const std::string& file, const PlayOptions& o, bool first_time) {
    tools::TuneDrive drive = tools::open_tune(file, first_time);
    // The length without mixing: the sequencer alone to the first wrap, or
    // --seconds rounded as the render rounds it.
    tools::LoadedTune loaded(drive);
    const uint16_t rate = output_rate_of(tools::card_model(o.card));
    return Playable{
        .drive = std::move(drive),
        .title = platform::printable(TuneView(loaded.machine.memory, arena_base).text_line(0)),
        .length_frames = o.seconds > 0 ? static_cast<uint64_t>(std::llround(o.seconds * rate))
                                       : tools::frames_of_loops(loaded.sound, rate, 1, uint64_t{tools::longest_seconds} * rate),
        .orders = loaded.sound.sequencer.order_count(),
    };
}

std::string clock(uint64_t frames, uint16_t rate) {
    const uint64_t s = frames / rate;
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

// Eight steps of a level 0..64.
std::string meter(uint8_t level) {
    static constexpr std::array<const char*, 9> bars{" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    return bars[std::min<size_t>(8, (level * 8u + 63) / 64)];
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
        OfflineRenderer renderer(tools::card_model(o_.card), p.drive.drive(), [&](SoundSystem& s) { tools::load_from_drive(s, p.drive); });
        std::deque<Heard> heard;
        uint64_t rendered = 0;   // frames rendered and queued
        size_t wraps_allowed = 0;  // each seek backwards looks like a wrap
        bool rendering = true, paused = false;
        std::vector<uint8_t> half, unqueued;
        bool started = false;
        auto next_status = std::chrono::steady_clock::now();

        const auto render_more = [&] {
            half.clear();
            const uint64_t first = rendered;
            const uint32_t frames = renderer.render_half(half);
            note_snapshots(renderer, first, heard);
            uint64_t end = first + frames;
            if (!o_.loop && o_.seconds == 0 && renderer.wraps().size() > wraps_allowed) end = std::min(end, renderer.wraps()[wraps_allowed]);
            if (o_.seconds > 0) end = std::min(end, p.length_frames);
            half.resize((end - first) * renderer.channels());
            rendered = end;
            if (end < first + frames || (o_.seconds > 0 && end >= p.length_frames)) rendering = false;
            if (renderer.channels() == 2) apply_stereo_separation(half, o_.separation);
            for (uint8_t& b : half) b = static_cast<uint8_t>(128 + (int{b} - 128) * volume_ / max_volume);
            unqueued.insert(unqueued.end(), half.begin(), half.end());
            if (started) device_->queue(std::exchange(unqueued, {}));
        };
        // The first halves are rendered before the device opens and queued
        // before it starts (a paused device plays silence): it plays the
        // stream from its first byte.
        if (device_) device_->pause(true);
        for (uint32_t i = 0; i < ahead_halves && rendering; ++i) render_more();
        if (!device_) device_ = std::make_unique<Device>(renderer.output_rate(), renderer.channels());
        device_rate_ = renderer.output_rate();
        Device& dev = *device_;
        dev.clear();
        dev.queue(std::exchange(unqueued, {}));
        if (!terminal_.has_status_line()) fmt::print("{}: \"{}\", {}\n", platform::printable_utf8(file), p.title, clock(p.length_frames, rate()));
        std::fflush(stdout);
        dev.pause(false);
        started = true;

        while (true) {
            files::throw_if_stopped();  // the terminal and the device are put back as it unwinds
            // An end of input or an error on the terminal is a hang-up that
            // came without SIGHUP (the shell that had it did not pass it on).
            if (terminal_.hung_up()) throw files::Interrupted{SIGHUP};
            if (rendering && dev.waiting_frames() < ahead_halves * half_frames) render_more();
            if (!rendering && dev.waiting_frames() == 0) return std::nullopt;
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
                    const Heard* now = at(heard, dev.played_frames());
                    const int position = (now ? now->order_position : 0) + (k == Key::right ? 1 : -1);
                    if (position < 0 || position >= p.orders) break;
                    if (k == Key::left) ++wraps_allowed;
                    // What is queued is dropped; the stream goes on from the new position.
                    dev.drop_queued();
                    shift_stream(heard, dev.played_frames(), rendered);
                    renderer.sound().sequencer.jump_to_order(static_cast<uint16_t>(position));
                    rendering = true;
                    break;
                }
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (terminal_.has_status_line() && now >= next_status) {
                next_status += status_period;
                if (next_status < now) next_status = now + status_period;  // after a stop, no redraws to catch up
                show_status(file, p, at(heard, dev.played_frames()), dev.played_frames(), paused);
            }
            terminal_.wait(std::chrono::milliseconds(10));
        }
    }

    // After a seek the device starts again at `played`: what was rendered
    // beyond it is gone.
    static void shift_stream(std::deque<Heard>& heard, uint64_t played, uint64_t& rendered) {
        while (!heard.empty() && heard.back().frame > played) heard.pop_back();
        rendered = played;
    }

    void note_snapshots(OfflineRenderer& r, uint64_t first_frame, std::deque<Heard>& heard) {
        SoundSystem& s = r.sound();
        const uint16_t half = s.mixer.fill_half ^ 1;  // render_half left the next half to fill
        const platform::Memory& memory = r.machine().memory;
        const uint16_t count = std::min(s.status.snapshot_count[half], s.status.capacity());
        const uint16_t channels = s.arena.channel_count;
        for (uint16_t i = 0; i < count; ++i) {
            const uint32_t at = s.status.half_address(half) + uint32_t{i} * s.arena.snapshot_size;
            Heard h{.frame = first_frame + memory.read16(at),
                    .pattern = memory.read8(at + 2),
                    .order_position = memory.read8(at + 3),
                    .row = memory.read8(at + 4),
                    .speed = s.sequencer.speed,
                    .tempo = s.sequencer.tempo,
                    .levels = {}};
            for (uint16_t c = 0; c < channels; ++c) h.levels.push_back(memory.read8(at + 5 + c));
            heard.push_back(std::move(h));
        }
        // What has been heard long ago is not needed again.
        while (heard.size() > 4096) heard.pop_front();
    }

    static const Heard* at(const std::deque<Heard>& heard, uint64_t frame) {
        const Heard* found = nullptr;
        for (const Heard& h : heard) {
            if (h.frame > frame) break;
            found = &h;
        }
        return found;
    }

    // File, title, time, position and meters on one line that fits: a long
    // title gives way first, so that the meters stay in sight on an
    // 80-column terminal; what still does not fit is cut at the end.
    void show_status(const std::string& file, const Playable& p, const Heard* h, uint64_t played, bool paused) {
        const std::string name = platform::printable(std::filesystem::path(file).filename().string());
        std::string rest = fmt::format(" {} / {}", clock(played, rate()), clock(p.length_frames, rate()));
        if (h) {
            rest += fmt::format("  ord {:02}/{:02} pat {:02} row {:02} spd {} tmp {} ", h->order_position, p.orders, h->pattern, h->row,
                                h->speed, h->tempo);
            for (uint8_t level : h->levels) rest += meter(level);
        }
        if (volume_ != max_volume) rest += fmt::format("  vol {}%", volume_);
        if (paused) rest += "  [paused]";
        const size_t room = terminal_.status_columns();
        const size_t beside = terminal::columns_of(name) + 3 + terminal::columns_of(rest);  // the title's quotes and space
        std::string title = p.title;
        if (beside + title.size() > room) title = title.substr(0, beside + 1 < room ? room - beside - 1 : 0) + "…";
        terminal_.show_status(fmt::format("{} \"{}\"{}", name, title, rest));
    }

    const PlayOptions& o_;
    terminal::Session terminal_;
    std::unique_ptr<Device> device_;
    int volume_ = max_volume;
    uint16_t device_rate_ = 22727;
};

void run_play(const PlayOptions& o, int& exit_code) {
    Player player(o);
    exit_code = player.run(o.files);
}

void setup(CLI::App* cmd, int& exit_code) {
    auto options = std::make_shared<PlayOptions>();
    cmd->add_option("FILE", options->files, "tune files (.QSX) and modules (known by their content, imported on the fly)")->required();
    cmd->add_option("--card", options->card, "pro: Sound Blaster Pro, stereo at 22,727 Hz; sb: Sound Blaster, mono at 22,222 Hz")
        ->capture_default_str()
        ->check(CLI::IsMember({"pro", "sb"}));
    cmd->add_flag("--loop", options->loop, "repeat each file instead of ending it where its order list wraps");
    cmd->add_flag("--shuffle", options->shuffle, "play the files in a random order");
    cmd->add_option("--seconds", options->seconds, "play this long of each file, at most 3600")
        ->check(CLI::Range(0.001, double{tools::longest_seconds}));
    cmd->add_option("--stereo-separation", options->separation,
                    "percent: 100 the card's hard panning (the bytes as they are), 0 mono, between a mix of the sides")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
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
