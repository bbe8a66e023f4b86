#pragma once
// Runs the shell on a machine of its own, with the program's executable on a
// scratch drive, a key script, a time limit, and a trace of what it did: the
// DOS and video BIOS calls it made and the accesses to chosen ports, in order.
#include <algorithm>
#include <array>
#include <span>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "data/file_name_table.h"
#include "host/keys/key_script.h"
#include "host/keys/scripted_keys.h"
#include "output/tunes.h"
#include "platform/devices/vga.h"
#include "platform/exits.h"
#include "platform/machine.h"
#include "shell/shell.h"
#include "support/temp_dir.h"

namespace melovra::shell_test {

using platform::FarPtr;
using platform::Machine;
using platform::Nanos;
using platform::Registers;

// MELOVRA!.EXE as the redirector reads it: an MZ header whose load image is
// one page, then the archive of six small tunes of 4 and 8 channels.
inline const std::vector<uint8_t>& test_executable() {
    static const std::vector<uint8_t> exe = [] {
        constexpr uint32_t image = 512;
        std::vector<uint8_t> bytes(image, 0);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        bytes[4] = 1;  // one page, its last one full (last-page count 0)
        std::vector<ArchiveFile> tunes;
        for (uint8_t slot = 0; slot < tune_slots; ++slot)
            tunes.push_back({std::string(file_names[slot]), test::busy_tune(slot % 2 ? 8 : 4)});
        const auto archive = build_archive(tunes, image);
        bytes.insert(bytes.end(), archive.begin(), archive.end());
        return bytes;
    }();
    return exe;
}

struct Event {
    enum class Kind : uint8_t { dos, video_bios, in, out };
    Kind kind;
    uint16_t code;   // AX of a call, the port of an access
    uint16_t value;  // BX of a call, the byte of an access
    Nanos at;
    bool operator==(const Event& o) const { return kind == o.kind && code == o.code && value == o.value; }
};

struct Trace {
    std::vector<Event> events;
    // Seen after every event; returning true ends the run there.
    std::function<bool(const Event&)> stop_when;

    void add(Event e) {
        events.push_back(e);
        if (stop_when && stop_when(e)) throw platform::HostStop{-1, "the trace has what it needs"};
    }
    size_t count(const std::function<bool(const Event&)>& which) const {
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), which));
    }
};

// Stands in front of interrupt `n` for its lifetime and notes every call;
// `before` sees each call before it is passed on.
class InterruptLog {
public:
    InterruptLog(Machine& m, uint8_t n, Event::Kind kind, Trace& trace, std::function<void(const Registers&)> before = {})
        : machine_(m), n_(n), kind_(kind), trace_(trace), before_(std::move(before)), next_(m.vector(n)) {
        machine_.set_vector(n_, code_.address());
    }
    ~InterruptLog() { machine_.set_vector(n_, next_); }
    InterruptLog(const InterruptLog&) = delete;
    InterruptLog& operator=(const InterruptLog&) = delete;

private:
    Machine& machine_;
    uint8_t n_;
    Event::Kind kind_;
    Trace& trace_;
    std::function<void(const Registers&)> before_;
    FarPtr next_;
    Machine::Code code_ = machine_.install_code([this](Registers& r) {
        trace_.add({kind_, r.ax, r.bx, machine_.clock.now()});
        if (before_) before_(r);
        machine_.call(next_, r);
    });
};

// Answers the given ports in place of `device` and notes every access.
class PortTap : public platform::PortDevice {
public:
    PortTap(Machine& m, platform::PortDevice& device, std::vector<uint16_t> ports, Trace& trace)
        : machine_(m), device_(device), ports_(std::move(ports)), trace_(trace) {
        for (const uint16_t p : ports_) machine_.ports.map(p, p, this);
    }
    ~PortTap() override {
        for (const uint16_t p : ports_) machine_.ports.map(p, p, &device_);
    }
    PortTap(const PortTap&) = delete;
    PortTap& operator=(const PortTap&) = delete;

    uint8_t read(uint16_t port) override {
        const uint8_t v = device_.read(port);
        trace_.add({Event::Kind::in, port, v, machine_.clock.now()});
        return v;
    }
    void write(uint16_t port, uint8_t value) override {
        device_.write(port, value);
        trace_.add({Event::Kind::out, port, value, machine_.clock.now()});
    }

private:
    Machine& machine_;
    platform::PortDevice& device_;
    std::vector<uint16_t> ports_;
    Trace& trace_;
};

// What the host saw: whole-screen covers and the card's bytes. A cover shows
// in the frames after it, or, at the quit, in the screen that the switch to
// text mode clears.
class Recorder : public platform::HostPort {
public:
    void video_frame(const platform::VideoFrame& frame) override {
        note(frame.mode == 0x13 && covered(frame.pixels));
        mode = frame.mode;
    }
    void audio_output(std::span<const uint8_t> bytes, uint32_t, uint8_t) override { audio_bytes += bytes.size(); }
    void before_text_mode(const platform::Memory& memory) {
        std::array<uint8_t, platform::VideoFrame::width * platform::VideoFrame::height> screen;
        memory.read_block(platform::Vga::graphics_base, screen);
        note(covered(screen));
    }

    int covers = 0;
    size_t audio_bytes = 0;
    uint8_t mode = 0x03;

private:
    static bool covered(std::span<const uint8_t> pixels) {
        return std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 0xE5; });
    }
    void note(bool covered) {
        if (covered && !covered_) ++covers;
        covered_ = covered;
    }
    bool covered_ = false;
};

inline constexpr int stopped = -1;  // the run reached its time limit

struct RunPlan {
    std::optional<platform::CardConfig> card = platform::CardConfig{};
    std::string keys;
    uint64_t frames = 0;  // the time limit, in video frames
};

struct RunResult {
    int exit_code = stopped;
    uint8_t tune = 0;
    uint8_t picture = 0;
    size_t loads = 0;  // load_tune calls: each allocates its 4,020-paragraph buffer
    size_t shows = 0;  // show_picture calls: each starts the palette at DAC index 0
    int covers = 0;
    size_t audio_bytes = 0;
    uint8_t mode = 0;
    Nanos ended_at{};
    uint16_t output_rate = 0;
    uint16_t render_calls_per_second = 0;
    CardSettings card;
    std::vector<uint16_t> unanswered_ports;  // touched, answered by nobody, not ignored on purpose
};

// Ports traced besides 21h and 60h. By default only the DAC write index of
// the VGA: the retrace polls at 3DAh would fill the trace.
struct Taps {
    std::vector<uint16_t> vga = {0x3C8};
    std::vector<uint16_t> card;
};

inline RunResult run_program(const RunPlan& plan, Trace& trace, const Taps& taps = {}) {
    test_support::TempDir drive;
    drive.write(file_names[executable_slot], test_executable());
    platform::MachineConfig config;
    config.drive = drive.path();
    config.card = plan.card;
    Machine machine(config);
    Recorder recorder;
    machine.set_host(&recorder);
    InterruptLog dos(machine, 0x21, Event::Kind::dos, trace);
    InterruptLog video(machine, 0x10, Event::Kind::video_bios, trace, [&](const Registers& r) {
        if (r.ax == 0x0003 && machine.vga.mode() == 0x13) recorder.before_text_mode(machine.memory);
    });
    PortTap vga(machine, machine.vga, taps.vga, trace);
    std::optional<PortTap> card;
    if (machine.sound_blaster) card.emplace(machine, *machine.sound_blaster, taps.card, trace);
    PortTap pic(machine, machine.pic, {0x21}, trace);
    PortTap keyboard(machine, machine.keyboard, {0x60}, trace);
    const host::ScriptedKeys keys(machine, host::parse_key_script(plan.keys));
    platform::Clock::Timer stop(machine.clock, [] { throw platform::HostStop{stopped, "time limit"}; });
    stop.schedule(host::frame_start(plan.frames));

    RunResult r;
    shell::Shell shell(machine);
    try {
        shell.run();
    } catch (const platform::ProgramExit& e) {
        r.exit_code = e.code;
    } catch (const platform::HostStop&) {
    }
    r.tune = shell.current_tune;
    r.picture = shell.current_picture;
    r.loads = trace.count([](const Event& e) { return e.kind == Event::Kind::dos && e.code >> 8 == 0x48 && e.value == 4020; });
    r.shows = trace.count([](const Event& e) { return e.kind == Event::Kind::out && e.code == 0x3C8 && e.value == 0; });
    r.covers = recorder.covers;
    r.audio_bytes = recorder.audio_bytes;
    r.mode = machine.vga.mode();
    r.ended_at = machine.clock.now();
    r.output_rate = shell.sound.driver.output_rate;
    r.render_calls_per_second = shell.sound.driver.render_calls_per_second;
    r.card = shell.sound.card;
    r.unanswered_ports = machine.ports.unanswered_ports();
    return r;
}

inline RunResult run_program(const RunPlan& plan) {
    Trace trace;
    return run_program(plan, trace);
}

}  // namespace melovra::shell_test
