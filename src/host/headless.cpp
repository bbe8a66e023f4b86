#include "host/headless.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "files/stop_signals.h"
#include "host/exit_status.h"
#include "platform/exits.h"
#include "platform/machine.h"

namespace melovra::host {

namespace {

// How often the run looks for a stop signal, in virtual time: a few video
// frames, far less than a person notices however fast the run goes.
constexpr platform::Nanos stop_check_interval = platform::milliseconds(50);

// A text-mode screenshot needs the character set; a run without screenshots
// does not look for it.
std::optional<Cp437Font> font_for(const Settings& s) { return s.shots ? find_console_font() : std::nullopt; }

}  // namespace

HeadlessHost::HeadlessHost(const Settings& settings, std::FILE* console)
    : settings_(settings), console_(console), font_(font_for(settings)),
      capture_(settings.wav, settings.shots, font_ ? &*font_ : nullptr) {}

HeadlessHost::~HeadlessHost() {
    if (machine_) machine_->set_host(nullptr);
}

void HeadlessHost::attach(platform::Machine& machine) {
    machine_ = &machine;
    machine.set_host(this);
    keys_.emplace(machine, settings_.keys);
    stop_check_.emplace(machine.clock, *this, stop_check);
    limit_.emplace(machine.clock, *this, time_limit);
    stop_check_->schedule_in(stop_check_interval);
    limit_->schedule(settings_.max_time);
}

// The stop check changes nothing the program sees: the event only reads the
// note the signal handler left (files/stop_signals.h).
void HeadlessHost::clock_event(uint8_t kind) {
    if (kind == time_limit) {
        throw platform::HostStop{exit_status::script_ended,
                                 fmt::format("the run reached MELOVRA_MAX_SECONDS ({} s of virtual time) and was stopped",
                                             settings_.max_time.count / 1'000'000'000)};
    }
    if (const int signal = files::stop_signal()) {
        throw platform::HostStop{exit_status::stopped_by_signal + signal,
                                 fmt::format("stopped by {}; the captures hold the run up to here", files::signal_name(signal))};
    }
    stop_check_->schedule_in(stop_check_interval);
}

// The terminal's next prompt starts on a line of its own, as after the live
// host; the program's console bytes are unchanged.
void HeadlessHost::finish() {
    if (mid_line_) std::fputc('\n', console_);
    std::fflush(console_);
    capture_.finish();
    const auto missed = capture_.shots_not_taken();
    if (!missed.empty()) fmt::print(stderr, "melovra: no screenshot of frame {}: the run never showed it\n", fmt::join(missed, ", "));
}

void HeadlessHost::console_output(std::string_view utf8) {
    if (utf8.empty()) return;
    std::fwrite(utf8.data(), 1, utf8.size(), console_);
    mid_line_ = utf8.back() != '\n';
}

void HeadlessHost::video_frame(const platform::VideoFrame& frame) { capture_.video(frame); }

bool HeadlessHost::wants_video_frames() const { return capture_.wants_video(); }

void HeadlessHost::audio_output(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) {
    capture_.audio(bytes, rate, channels);
}

bool HeadlessHost::wants_audio() const { return capture_.wants_audio(); }

void HeadlessHost::key_wait_idle() {
    if (keys_ && !keys_->presses_left()) {
        throw platform::HostStop{exit_status::script_ended, "the program waits for a key and the key script (MELOVRA_KEYS) has none left"};
    }
}

Outcome run_headless(const Settings& settings, const Program& program, std::FILE* console) {
    platform::Machine machine(settings.machine);
    HeadlessHost host(settings, console);
    return run_on(host, machine, program);
}

}  // namespace melovra::host
