#include "soak/soak.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>

#include "archive/archive_format.h"
#include "host/headless.h"
#include "host/run.h"
#include "host/settings.h"
#include "platform/devices/vga.h"
#include "soak/findings.h"
#include "soak/playback_watch.h"
#include "soak/status_check.h"
#include "soak/storm.h"
#include "support/files.h"

namespace melovra::soak {

namespace {

namespace fs = std::filesystem;
using platform::Nanos;

constexpr uint64_t frame_rate_millihertz = 70'086;
// The time limit the host enforces: long enough for a storm whose last
// switches the loop reads late, short enough that a program that never
// quits ends the run.
constexpr uint32_t time_limit_margin_seconds = 60;

TuneFiles read_tunes(const fs::path& program) {
    const std::vector<uint8_t> file = test_support::read_bytes(program);
    if (file.empty()) throw std::runtime_error(fmt::format("cannot read {}", program.string()));
    const Archive archive = read_archive(file);
    TuneFiles tunes;
    for (uint8_t slot = 0; slot < tune_slots; ++slot) {
        const auto entry = std::ranges::find(archive.entries, file_names[slot], &DirectoryEntry::name);
        if (entry == archive.entries.end()) throw std::runtime_error(fmt::format("{} holds no {}", program.string(), file_names[slot]));
        const auto from = file.begin() + archive.start + entry->offset;
        tunes[slot].assign(from, from + entry->size);
    }
    return tunes;
}

// The program's settings as a user would give them: a Pro at 220h, line 7,
// channel 1; the storm as the key script.
host::Settings soak_settings(const Options& options, const Storm& storm) {
    const std::map<std::string, std::string> environment = {
        {"BLASTER", "A220 I7 D1 T4"},
        {"MELOVRA_HOST", "headless"},
        {"MELOVRA_KEYS", storm.script},
        {"MELOVRA_MAX_SECONDS", std::to_string(options.seconds + time_limit_margin_seconds)},
    };
    return host::parse_settings(
        [&](const char* name) -> std::optional<std::string> {
            const auto it = environment.find(name);
            if (it == environment.end()) return std::nullopt;
            return it->second;
        },
        options.program.parent_path());
}

// The resident set of this process, from /proc/self/statm (in pages).
uint64_t resident_kib() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

double milliseconds(Nanos t) { return static_cast<double>(t.count) / 1e6; }

// The headless host, which also hands the card's bytes to the watch.
class SoakHost : public host::HeadlessHost {
public:
    using HeadlessHost::HeadlessHost;
    std::function<void(std::span<const uint8_t>)> on_audio;

    void audio_output(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) override {
        HeadlessHost::audio_output(bytes, rate, channels);
        if (on_audio) on_audio(bytes);
    }
};

// Port 3DAh in front of the VGA. The control loop and both wipes wait for
// every retrace start by polling it, a microsecond a read, with interrupts
// enabled: the checks run at the read that first sees the retrace, once a
// frame whatever the program is doing, and the status query once more at a
// read chosen at random within the frame, so that it also meets the card
// at every point of its byte clock.
class FrameTap : public platform::PortDevice {
public:
    FrameTap(platform::Machine& machine, uint64_t seed, std::function<void()> each_frame, std::function<void()> at_random)
        : machine_(machine), rng_(static_cast<std::minstd_rand::result_type>(seed)), each_frame_(std::move(each_frame)),
          at_random_(std::move(at_random)) {
        machine_.ports.map(port, port, this);
    }
    ~FrameTap() override { machine_.ports.map(port, port, &machine_.vga); }
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    uint8_t read(uint16_t p) override {
        const uint8_t value = machine_.vga.read(p);
        if (!machine_.interrupts_enabled()) return value;
        const bool retrace = (value & platform::Vga::status_vertical_retrace) != 0;
        if (retrace && !in_retrace_) {
            each_frame_();
            reads_to_random_ = static_cast<uint32_t>(rng_() % polls_per_frame);
        } else if (reads_to_random_ > 0 && --reads_to_random_ == 0) {
            at_random_();
        }
        in_retrace_ = retrace;
        return value;
    }
    void write(uint16_t p, uint8_t value) override { machine_.vga.write(p, value); }

private:
    static constexpr uint16_t port = platform::Vga::input_status_port;
    static constexpr uint32_t polls_per_frame = 12'000;  // of the 14,268 microseconds, less what rendering takes
    platform::Machine& machine_;
    std::minstd_rand rng_;
    std::function<void()> each_frame_;
    std::function<void()> at_random_;
    bool in_retrace_ = false;
    uint32_t reads_to_random_ = 0;
};

// Everything one run holds, in the order it is torn down backwards: the
// machine outlives the host, the host the shell, the shell the checks.
class SoakRun {
public:
    SoakRun(const Options& options, const Storm& storm, const TuneFiles& tunes, const host::Settings& settings, std::FILE* console)
        : options_(options), storm_(storm), tunes_(tunes), machine_(settings.machine), host_(settings, console),
          warm_up_end_(host::frame_start(storm.warm_up_end_frame)), next_progress_(platform::seconds(options.progress_seconds)) {
        host_.on_audio = [this](std::span<const uint8_t> bytes) {
            if (watch_) watch_->played(bytes);
        };
        summary_.presses = storm.presses;
        summary_.held_keys = storm.held_keys;
    }

    Summary run() {
        const host::Outcome outcome = host::run_on(host_, machine_, [this](platform::Machine& m) {
            shell_.emplace(m);
            watch_.emplace(*shell_, tunes_, findings_, options_.block_slack);
            status_.emplace(*shell_, *watch_, findings_);
            shell_->run();
        });
        summary_.exit_status = outcome.status;
        summary_.exit_message = outcome.message;
        check_the_end(outcome);
        fill_summary();
        return summary_;
    }

private:
    void each_frame() {
        if (!status_) return;
        watch_->look();
        status_->check();
        if (shell_->current_picture != picture_) {
            picture_ = shell_->current_picture;
            ++summary_.picture_switches;
        }
        const Nanos now = machine_.clock.now();
        if (summary_.rss_start_kib == 0 && now >= warm_up_end_) summary_.rss_start_kib = resident_kib();
        if (options_.progress && now >= next_progress_) {
            next_progress_ += platform::seconds(options_.progress_seconds);
            summary_.rss_end_kib = resident_kib();
            fill_summary();
            options_.progress(summary_);
        }
    }

    void check_the_end(const host::Outcome& outcome) {
        const Nanos now = machine_.clock.now();
        if (outcome.status != 0 || !outcome.message.empty()) {
            findings_.add(now, fmt::format("the program ended with exit status {}{}{}", outcome.status, outcome.message.empty() ? "" : ": ",
                                           outcome.message));
        }
        if (now < host::frame_start(storm_.final_esc_frame)) {
            findings_.add(now, fmt::format("the program ended before the storm's final Esc at {:.3f} s",
                                           static_cast<double>(host::frame_start(storm_.final_esc_frame).count) / 1e9));
        }
        summary_.rss_end_kib = resident_kib();
        const uint64_t limit = options_.rss_growth_limit_kib;
        if (limit != 0 && summary_.rss_end_kib > summary_.rss_start_kib + limit) {
            findings_.add(now, fmt::format("host memory grew from {} KiB to {} KiB, more than {} KiB", summary_.rss_start_kib,
                                           summary_.rss_end_kib, limit));
        }
        if (!watch_) return;
        // The keys' order alone decides the switches; the program must have
        // made exactly those.
        const uint32_t tune_switches = tune_switches_made();
        const KeyModel& want = storm_.outcome;
        if (tune_switches != want.tune_switches || summary_.picture_switches != want.picture_switches ||
            shell_->current_tune != want.tune) {
            findings_.add(now, fmt::format("the program made {} tune and {} picture switches and ended on tune {}; the keys ask for {}, {} and {}",
                                           tune_switches, summary_.picture_switches, shell_->current_tune + 1, want.tune_switches,
                                           want.picture_switches, want.tune + 1));
        }
    }

    // Every playback after the first comes from a tune switch.
    uint32_t tune_switches_made() const { return static_cast<uint32_t>(std::max<uint64_t>(watch_->totals().sessions, 1) - 1); }

    void fill_summary() {
        summary_.virtual_seconds = static_cast<double>(machine_.clock.now().count) / 1e9;
        if (watch_) {
            const PlaybackWatch::Totals& t = watch_->totals();
            summary_.tune_switches = tune_switches_made();
            summary_.blocks = t.blocks + watch_->blocks();
            summary_.interrupts = t.interrupts;
            summary_.halves_compared = t.halves_compared;
            summary_.bytes_compared = t.bytes_compared;
            summary_.block_ms = milliseconds(t.block_length);
            summary_.longest_block_ms = milliseconds(t.longest_block);
            summary_.shortest_block_ms = milliseconds(t.shortest_block);
            summary_.largest_free_paragraphs = t.largest_free;
        }
        if (status_) summary_.query_checks = status_->checks();
        summary_.violation_count = findings_.count();
        summary_.violations = findings_.first();
    }

    const Options& options_;
    const Storm& storm_;
    const TuneFiles& tunes_;
    Findings findings_;
    Summary summary_;
    platform::Machine machine_;
    SoakHost host_;
    std::optional<shell::Shell> shell_;
    std::optional<PlaybackWatch> watch_;
    std::optional<StatusCheck> status_;
    FrameTap tap_{machine_, options_.seed, [this] { each_frame(); }, [this] {
                      if (status_) status_->check();
                  }};
    uint8_t picture_ = shell::title_picture;
    Nanos warm_up_end_;
    Nanos next_progress_;
};

}  // namespace

Summary run_soak(const Options& options) {
    const Storm storm = make_storm(options.seed, uint64_t{options.seconds} * frame_rate_millihertz / 1000);
    const TuneFiles tunes = read_tunes(options.program);
    const host::Settings settings = soak_settings(options, storm);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> console(std::fopen("/dev/null", "w"), &std::fclose);
    if (!console) throw std::runtime_error("cannot open /dev/null for the program's console");
    return SoakRun(options, storm, tunes, settings, console.get()).run();
}

}  // namespace melovra::soak
