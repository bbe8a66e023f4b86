#include "host/live/live_host.h"

#include <fmt/core.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "host/capture/capture.h"
#include "host/exit_status.h"
#include "host/keys/pc_keyboard.h"
#include "host/keys/scripted_keys.h"
#include "host/live/audio_out.h"
#include "host/live/sdl.h"
#include "host/live/window.h"
#include "host/pacing/frame_pacing.h"
#include "host/pacing/pacer.h"
#include "host/pacing/waiting_frames.h"
#include "host/screen/frame_image.h"
#include "platform/exits.h"
#include "platform/host_port.h"
#include "platform/machine.h"
#include "platform/printable.h"

namespace melovra::host::live {

namespace {

using platform::Nanos;

// The host looks at its clocks every second frame: a wake-up and a round of
// calls to the window system each time were most of the CPU a still picture
// cost. A changed picture still shows at its own moment (the wait ends
// there), and the sound queue never holds less than the lead; keys enter the
// machine up to a frame later in virtual time.
constexpr uint32_t frames_per_look = 2;

Nanos wall_now() {
    return Nanos{std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()};
}

class LiveHost : public platform::HostPort {
public:
    LiveHost(const Settings& settings, Window& window, AudioOut* audio, const Cp437Font* font)
        : settings_(settings), window_(window), audio_(audio), capture_(settings.wav, settings.shots, font) {}
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;
    ~LiveHost() override {
        if (machine_) machine_->set_host(nullptr);
    }

    // The host looks at the clock, the audio queue and the window every
    // frames_per_look video frames; a wait there ends early at the moment of
    // the next picture to show, so each picture shows at its moment (each
    // look at the window system costs a round of calls to it).
    void attach(platform::Machine& machine) {
        machine_ = &machine;
        machine.set_host(this);
        keys_.emplace(machine, settings_.keys);
        pacing_.emplace(machine, pacer_, [this] { pace(); }, frames_per_look);
    }

    // After the run: a program that ended by itself lets its last sound play
    // out; a closed window stops at once. The terminal's next prompt starts
    // on a line of its own.
    void finish() {
        if (mid_line_) console_output("\n");
        if (audio_ && !closed_) audio_->drain(pacer_.lead() + platform::milliseconds(50));
        capture_.finish();
    }

    void console_output(std::string_view utf8) override {
        if (utf8.empty()) return;
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
        mid_line_ = utf8.back() != '\n';
    }

    void video_frame(const platform::VideoFrame& frame) override {
        capture_.video(frame);
        waiting_.offer(machine_->clock.now(), frame);
    }

    void audio_output(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) override {
        capture_.audio(bytes, rate, channels);
        if (!audio_) return;
        if (!audio_->play(bytes, rate, channels)) {
            fmt::print(stderr, "melovra: the audio device stopped ({}): no sound from here on\n",
                       platform::printable_utf8(SDL_GetError()));
            audio_ = nullptr;
            return;
        }
        pacer_.device_buffer(audio_->buffer());
        pacer_.audio_queued(machine_->clock.now(), audio_->duration(bytes.size()));
    }

private:
    // Holds virtual time back until the user has caught up with it, showing
    // each frame when its moment is heard, and takes input while waiting, or
    // once when there was no wait.
    void pace() {
        SDL_Event e;
        bool waited = false;
        for (;;) {
            const auto p = pacer_.pace(machine_->clock.now(), wall_now(), audio_ ? audio_->queued() : Nanos{});
            show_frames_heard_by(p.heard);
            if (p.sleep <= Nanos{}) break;
            // Not past the moment of the next frame waiting to be shown.
            const auto next = waiting_.next_moment();
            const Nanos sleep = next ? std::min(p.sleep, *next - p.heard) : p.sleep;
            const auto ms = static_cast<int>((sleep.count + 999'999) / 1'000'000);
            if (SDL_WaitEventTimeout(&e, ms)) handle(e);
            waited = true;
        }
        if (!waited) {
            while (SDL_PollEvent(&e)) handle(e);
        }
    }

    // Of the frames whose moment has come only the last is shown.
    void show_frames_heard_by(Nanos heard) {
        if (const platform::VideoFrame* frame = waiting_.take_heard_by(heard)) window_.show(*frame);
        window_.draw_if_needed();
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            closed_ = true;
            throw platform::HostStop{exit_status::window_closed, {}};
        case SDL_WINDOWEVENT:
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            window_.invalidate();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key(e.key);
            break;
        default:
            break;
        }
    }

    // F11, Alt+Enter and F12 belong to the host; every other key goes to the
    // keyboard controller as its set-1 bytes. Typematic repeats are not
    // passed on: the port keeps the last code anyway.
    void key(const SDL_KeyboardEvent& k) {
        const SDL_Scancode sc = k.keysym.scancode;
        const bool down = k.type == SDL_KEYDOWN;
        if (down && k.repeat) return;
        const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
        if (down && (sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12 || (enter && (k.keysym.mod & KMOD_ALT)))) {
            held_by_host_.set(sc);
            if (sc == SDL_SCANCODE_F12) window_.save_screenshot();
            else window_.toggle_fullscreen();
            return;
        }
        if (!down && held_by_host_.test(sc)) {
            held_by_host_.reset(sc);
            return;
        }
        const auto pc = pc_key_of_usb_usage(static_cast<uint16_t>(sc));
        if (!pc) return;
        for (const uint8_t b : scan_bytes(*pc, !down)) machine_->keyboard.receive(b);
    }

    const Settings& settings_;
    Window& window_;
    AudioOut* audio_;
    Capture capture_;
    platform::Machine* machine_ = nullptr;
    std::optional<ScriptedKeys> keys_;
    Pacer pacer_;
    std::optional<FramePacing> pacing_;  // after pacer_, which it reads
    WaitingFrames waiting_;
    std::bitset<SDL_NUM_SCANCODES> held_by_host_;
    bool closed_ = false;
    bool mid_line_ = false;  // the terminal's cursor is not at the start of a line
};

std::optional<Cp437Font> text_font() {
    auto font = find_console_font();
    if (!font) {
        fmt::print(stderr, "melovra: no 8x16 console font found (Debian: console-setup-linux or kbd): the text screen is drawn plain\n");
    }
    return font;
}

// Without DISPLAY or WAYLAND_DISPLAY there is no desktop to open a window
// on, and SDL would fall back to a driver without a screen. A user who names
// a driver in SDL_VIDEODRIVER (a bare console's kmsdrm) gets that one.
std::optional<std::string> no_display() {
    const bool named = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    if (!named && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    if (!named && (driver == "offscreen" || driver == "dummy")) return "SDL found no screen";
    return std::nullopt;
}

}  // namespace

Outcome run_live(const Settings& settings, const Program& program) {
    // Mesa's software rasteriser splits each frame among a thread per core;
    // a 320×200 picture scaled to a window is far too little work for that,
    // and the threads' hand-overs cost more than the drawing (three times
    // the CPU of one thread in a wipe). A user's own setting stands; other
    // drivers ignore it.
    setenv("LP_NUM_THREADS", "1", 0);
    SdlSession sdl;
    if (const auto why = no_display()) {
        return {exit_status::bad_setting, fmt::format("no display to open the window on ({}); set MELOVRA_HOST=headless to run without one", *why)};
    }
    const auto font = text_font();
    std::string error;
    const auto window = Window::open(font ? &*font : nullptr, error);
    if (!window) return {exit_status::bad_setting, fmt::format("cannot open the window ({}); set MELOVRA_HOST=headless to run without one", error)};

    platform::MachineConfig config = settings.machine;
    std::unique_ptr<AudioOut> audio;
    if (config.card) {
        const auto [rate, channels] = expected_format(*config.card);
        audio = AudioOut::open(rate, channels, error);
        if (!audio) {
            fmt::print(stderr, "melovra: no audio device ({}): running without a sound card\n",
                       platform::printable_utf8(error));
            config.card.reset();
        }
    }

    platform::Machine machine(config);
    LiveHost host(settings, *window, audio.get(), font ? &*font : nullptr);
    return run_on(host, machine, program);
}

}  // namespace melovra::host::live
