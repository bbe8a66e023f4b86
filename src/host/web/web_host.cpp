#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/keys/pc_keyboard.h"
#include "host/keys/scripted_keys.h"
#include "host/pacing/frame_pacing.h"
#include "host/pacing/pacer.h"
#include "host/pacing/waiting_frames.h"
#include "host/screen/frame_image.h"
#include "music/channel_layout.h"
#include "music/tune_format.h"
#include "platform/host_port.h"
#include "platform/machine.h"
#include "shell/shell.h"

// The page's half (Module.page in web/melovra.js).
// clang-format off
EM_JS(void, page_open_audio, (unsigned rate, unsigned channels), { Module.page.openAudio(rate, channels); });
EM_JS(void, page_play_audio, (const uint8_t* bytes, size_t size), { Module.page.playAudio(HEAPU8.subarray(bytes, bytes + size)); });
EM_JS(double, page_audio_queued, (), { return Module.page.audioQueued(); });
EM_JS(void, page_show, (const uint8_t* rgb, int width, int height, unsigned border), {
    Module.page.show(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height, border);
});
EM_JS(int, page_next_key, (), { return Module.page.nextKey(); });
EM_JS(void, page_console, (const char* text, size_t size), { Module.page.console(UTF8ToString(text, size)); });
EM_JS(void, page_key_wait, (), { Module.page.keyWait(); });
// Hands the page back to the browser for `ms` milliseconds, or until a key
// comes, whichever is first (Asyncify: the program's stack waits meanwhile).
EM_JS(void, page_sleep, (unsigned ms), { Asyncify.handleSleep(function(wake_up) { Module.page.sleep(ms, wake_up); }); });
EM_JS(void, page_playing, (const char* title, size_t size, int order, int row, double seconds, int picture), {
    Module.page.playing(UTF8ToString(title, size), order, row, seconds, picture);
});
// clang-format on

namespace melovra::host::web {

namespace {

using platform::Nanos;

// The page reads what has played from the audio context's clock, which
// moves on by the audio thread's render calls of a few 128-frame quanta;
// the pacer counts each step as the device taking a buffer.
constexpr uint32_t frames_per_step = 256;
// The host looks at its clocks and sends the sound every frames_per_look
// video frames (114 ms). Each look ends in a wait that hands the page back to
// the browser, and each wake-up of the page's thread costs about half a
// millisecond of CPU, so few looks keep the page as light as a plain audio
// page. The wait still ends at the moment of each picture waiting to be
// shown (a wipe is seen frame by frame) and at once when a key comes; the
// sound sent at a look covers what plays until the next, so the queue never
// holds less than the lead.
constexpr uint32_t frames_per_look = 8;
// A machine that cannot keep up never sleeps; the page gets the browser back
// at least this often all the same.
constexpr Nanos max_busy = platform::milliseconds(100);
// page_next_key: the USB usage in the low 16 bits, bit 16 set on release.
constexpr int key_release_flag = 1 << 16;

// What the listener hears: the tune's title (line 0 of its text), where in
// its order list the audible snapshot stands, how long it has played, and
// the picture on screen (the shell's current_picture).
struct Playing {
    std::string title;
    int order = -1, row = -1;  // -1: no snapshot heard yet, or no card
    int64_t seconds = 0;
    int picture = shell::title_picture;
    // Rows pass several times a second; the page's text is redrawn (and
    // the page composited) only when the rest changes, so at most about
    // once a second while a tune plays.
    bool same_but_row(const Playing& o) const {
        return title == o.title && order == o.order && seconds == o.seconds && picture == o.picture;
    }
};

Nanos wall_now() { return Nanos{static_cast<int64_t>(emscripten_get_now() * 1e6)}; }

unsigned packed(Rgb c) { return unsigned{c.r} << 16 | unsigned{c.g} << 8 | c.b; }

class WebHost : public platform::HostPort {
public:
    explicit WebHost(const Settings& settings) : settings_(settings) {
        if (const auto& card = settings.machine.card) open_audio(expected_format(*card));
    }
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;
    ~WebHost() override {
        if (machine_) machine_->set_host(nullptr);
    }

    void attach(platform::Machine& machine) {
        machine_ = &machine;
        machine.set_host(this);
        keys_.emplace(machine, settings_.keys);
        font_ = find_console_font();
        busy_since_ = wall_now();
        pacing_.emplace(
            machine, pacer_, [this] { pace(); }, frames_per_look);
    }

    void finish() { send_audio(); }

    // The shell whose tune and picture the page shows; nothing outside its run.
    void watch(const shell::Shell* shell) { shell_ = shell; }

    // The BIOS waits for a key: the page offers a tap as one, and digits
    // when the question asks for one. Said once a wait, not every idle
    // millisecond of it.
    void key_wait_idle() override {
        if (waiting_key_) return;
        waiting_key_ = true;
        page_key_wait();
    }

    void console_output(std::string_view utf8) override { page_console(utf8.data(), utf8.size()); }

    void video_frame(const platform::VideoFrame& frame) override {
        waiting_.offer(machine_->clock.now(), frame);
    }

    // The card hands over a few milliseconds at a time; the page gets them
    // in one piece a look (each piece is a message to the audio thread), and
    // always before the host sleeps, so what the listener is due to hear has
    // reached the worklet by then.
    void audio_output(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) override {
        if (std::pair{rate, channels} != format_) open_audio({rate, channels});
        unsent_.insert(unsent_.end(), bytes.begin(), bytes.end());
        pacer_.audio_queued(machine_->clock.now(), duration(bytes.size() / channels));
    }

private:
    void send_audio() {
        if (unsent_.empty()) return;
        page_play_audio(unsent_.data(), unsent_.size());
        unsent_.clear();
    }

    // Frames waiting to be heard: in the worklet, and not sent yet.
    double audio_queued() const {
        return page_audio_queued() + static_cast<double>(unsent_.size() / std::max<uint8_t>(format_.second, 1));
    }

    void open_audio(std::pair<uint32_t, uint8_t> format) {
        send_audio();  // the last of the old format, to the old output
        format_ = format;
        page_open_audio(format.first, format.second);
        pacer_.device_buffer(duration(frames_per_step));
    }

    Nanos duration(double frames) const {
        return Nanos{format_.first ? static_cast<int64_t>(frames * 1e9 / format_.first) : 0};
    }

    // Holds virtual time back until the listener has caught up with it,
    // showing each frame when its moment is heard; each wait hands the page
    // back to the browser, which meanwhile plays the sound, and ends early
    // when a key comes.
    void pace() {
        send_audio();
        for (bool slept = false;; slept = true) {
            take_keys();
            const auto p = pacer_.pace(machine_->clock.now(), wall_now(), duration(audio_queued()));
            show_frames_heard_by(p.heard);
            tell_playing(p.heard);
            if (p.sleep <= Nanos{}) break;
            // The audio clock moves in steps, so a wait often ends a little
            // short of the lead; less than a step more in the queue is no
            // reason to wake the page again.
            if (slept && p.sleep < duration(frames_per_step) && !waiting_.next_moment()) break;
            // Not past the moment of the next frame waiting to be shown.
            const auto next = waiting_.next_moment();
            const Nanos wait = next ? std::max(Nanos{}, std::min(p.sleep, *next - p.heard)) : p.sleep;
            sleep(static_cast<unsigned>((wait.count + 999'999) / 1'000'000));
        }
        if (wall_now() - busy_since_ > max_busy) sleep(0);
    }

    void sleep(unsigned ms) {
        page_sleep(ms);
        busy_since_ = wall_now();
    }

    void take_keys() {
        for (int k = page_next_key(); k >= 0; k = page_next_key()) {
            const auto pc = pc_key_of_usb_usage(static_cast<uint16_t>(k & 0xFFFF));
            if (!pc) continue;
            waiting_key_ = false;
            for (const uint8_t b : scan_bytes(*pc, (k & key_release_flag) != 0)) machine_->keyboard.receive(b);
        }
    }

    // Of the frames whose moment has come only the last is shown.
    void show_frames_heard_by(Nanos heard) {
        const platform::VideoFrame* shown = waiting_.take_heard_by(heard);
        if (!shown) return;
        const RgbImage image = frame_image(*shown, font_ ? &*font_ : nullptr);
        page_show(reinterpret_cast<const uint8_t*>(image.pixels.data()), image.width, image.height, packed(border_colour(*shown)));
    }

    // The state of the run as the listener meets it, told to the page when
    // it changes. The snapshot is looked up from the DMA controller's state
    // without a port access, so the program's time and the bytes it makes
    // are the same as when nobody looks.
    void tell_playing(Nanos heard) {
        if (!shell_) return;
        const std::string title = TuneView(machine_->memory, arena_base).text_line(0);
        if (title.empty()) return;  // no tune loaded yet
        if (shell_->current_tune != tune_) {
            tune_ = shell_->current_tune;
            tune_start_ = heard;
        }
        Playing now{.title = title,
                    .seconds = std::max<int64_t>(0, (heard - tune_start_).count / 1'000'000'000),
                    .picture = shell_->current_picture};
        const SoundSystem& sound = shell_->sound;
        if (sound.card.sb_base_port != 0) {
            const auto audible = sound.status.audible_at(
                machine_->dma.current_address(static_cast<uint8_t>(sound.card.dma_channel & 3)));
            if (audible.index) {
                const PlayPosition at = sound.status.snapshot(audible.half, *audible.index).position;
                now.order = at.order_position;
                now.row = at.row;
            }
        }
        if (now.same_but_row(told_)) return;
        told_ = now;
        page_playing(now.title.data(), now.title.size(), now.order, now.row, static_cast<double>(now.seconds),
                     now.picture);
    }

    const Settings& settings_;
    const shell::Shell* shell_ = nullptr;
    bool waiting_key_ = false;
    uint8_t tune_ = 0xFF;
    Nanos tune_start_{};
    Playing told_;
    platform::Machine* machine_ = nullptr;
    std::optional<ScriptedKeys> keys_;
    std::optional<Cp437Font> font_;
    Pacer pacer_;
    std::optional<FramePacing> pacing_;  // after pacer_, which it reads
    std::pair<uint32_t, uint8_t> format_{0, 0};
    WaitingFrames waiting_;
    std::vector<uint8_t> unsent_;
    Nanos busy_since_{};
};

}  // namespace

Outcome run_web(const Settings& settings) {
    platform::Machine machine(settings.machine);
    WebHost host(settings);
    return run_on(host, machine, [&host](platform::Machine& m) {
        shell::Shell shell(m);
        // The host stops looking when the shell goes, however the run ends.
        struct Watch {
            WebHost& host;
            ~Watch() { host.watch(nullptr); }
        } watch{host};
        host.watch(&shell);
        shell.run();
    });
}

}  // namespace melovra::host::web
