#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "host/keys/pc_keyboard.h"
#include "host/keys/scripted_keys.h"
#include "host/pacing/frame_pacing.h"
#include "host/pacing/pacer.h"
#include "host/pacing/waiting_frames.h"
#include "host/screen/frame_image.h"
#include "platform/host_port.h"
#include "platform/machine.h"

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
// clang-format on

namespace melovra::host::web {

namespace {

using platform::Nanos;

// Frames waiting for their moment, as in the live host.
// The worklet reports what it played every four of its 128-frame quanta; the
// pacer counts each report as the device taking a buffer.
constexpr uint32_t frames_per_report = 512;
// A machine that cannot keep up never sleeps; the page gets the browser back
// at least this often all the same.
constexpr Nanos max_busy = platform::milliseconds(100);
// page_next_key: the USB usage in the low 16 bits, bit 16 set on release.
constexpr int key_release_flag = 1 << 16;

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
        pacing_.emplace(machine, pacer_, [this] { pace(); });
    }

    void finish() {}

    void console_output(std::string_view utf8) override { page_console(utf8.data(), utf8.size()); }

    void video_frame(const platform::VideoFrame& frame) override {
        waiting_.offer(machine_->clock.now(), frame);
    }

    void audio_output(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) override {
        if (std::pair{rate, channels} != format_) open_audio({rate, channels});
        page_play_audio(bytes.data(), bytes.size());
        pacer_.audio_queued(machine_->clock.now(), duration(bytes.size() / channels));
    }

private:
    void open_audio(std::pair<uint32_t, uint8_t> format) {
        format_ = format;
        page_open_audio(format.first, format.second);
        pacer_.device_buffer(duration(frames_per_report));
    }

    Nanos duration(double frames) const {
        return Nanos{format_.first ? static_cast<int64_t>(frames * 1e9 / format_.first) : 0};
    }

    // Holds virtual time back until the listener has caught up with it; each
    // wait hands the page back to the browser, which meanwhile plays the
    // sound and takes the keys.
    void pace() {
        for (;;) {
            take_keys();
            const auto p = pacer_.pace(machine_->clock.now(), wall_now(), duration(page_audio_queued()));
            show_frames_heard_by(p.heard);
            if (p.sleep <= Nanos{}) break;
            sleep(static_cast<unsigned>((p.sleep.count + 999'999) / 1'000'000));
        }
        if (wall_now() - busy_since_ > max_busy) sleep(0);
    }

    void sleep(unsigned ms) {
        emscripten_sleep(ms);
        busy_since_ = wall_now();
    }

    void take_keys() {
        for (int k = page_next_key(); k >= 0; k = page_next_key()) {
            const auto pc = pc_key_of_usb_usage(static_cast<uint16_t>(k & 0xFFFF));
            if (!pc) continue;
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

    const Settings& settings_;
    platform::Machine* machine_ = nullptr;
    std::optional<ScriptedKeys> keys_;
    std::optional<Cp437Font> font_;
    Pacer pacer_;
    std::optional<FramePacing> pacing_;  // after pacer_, which it reads
    std::pair<uint32_t, uint8_t> format_{0, 0};
    WaitingFrames waiting_;
    Nanos busy_since_{};
};

}  // namespace

Outcome run_web(const Settings& settings, const Program& program) {
    platform::Machine machine(settings.machine);
    WebHost host(settings);
    return run_on(host, machine, program);
}

}  // namespace melovra::host::web
