#pragma once
// The headless host: no window and no audio device. The machine runs as fast
// as it can; keys come from the script, the card's output and chosen frames
// go to capture files, console text to a stream. Nothing here reads the wall
// clock, so the same settings always give the same run.
#include <cstdio>
#include <optional>

#include "host/capture/capture.h"
#include "host/keys/scripted_keys.h"
#include "host/run.h"
#include "host/screen/console_font.h"
#include "host/settings.h"
#include "platform/host_port.h"

namespace melovra::host {

class HeadlessHost : public platform::HostPort, public platform::Clock::Target {
public:
    // Opens the captures (throws CaptureError when they cannot be made).
    HeadlessHost(const Settings& settings, std::FILE* console);
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;
    ~HeadlessHost() override;

    // Becomes the machine's host: the key script, the time limit and the look
    // for a stop signal (SIGINT, SIGTERM, SIGHUP; the run ends with 128 + N)
    // go onto its clock. The machine must outlive the host.
    void attach(platform::Machine& machine);
    // Completes the captures and says on stderr which screenshots the run
    // never reached. Throws CaptureError.
    void finish();

    void console_output(std::string_view utf8) override;
    void video_frame(const platform::VideoFrame& frame) override;
    bool wants_video_frames() const override;
    void audio_output(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) override;
    bool wants_audio() const override;
    void key_wait_idle() override;

private:
    // The time limit stops the run; the stop check, every 50 ms of virtual
    // time, stops it when a signal asked for that.
    enum EventKind : uint8_t { time_limit, stop_check };
    void clock_event(uint8_t kind) override;

    const Settings& settings_;
    platform::Machine* machine_ = nullptr;
    std::FILE* console_;
    std::optional<Cp437Font> font_;
    Capture capture_;
    std::optional<ScriptedKeys> keys_;
    bool mid_line_ = false;  // the console's cursor is not at the start of a line
    std::optional<platform::Clock::Event> limit_, stop_check_;
};

// Builds the machine the settings describe and runs `program` on it
// headless. Setting up the captures may throw CaptureError; completing them
// after the run ends it with exit_status::capture_failed instead.
Outcome run_headless(const Settings& settings, const Program& program, std::FILE* console = stdout);

}  // namespace melovra::host
