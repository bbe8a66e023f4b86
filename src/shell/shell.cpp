// Stand-in entry until the shell is built: text mode, a line of text, a key
// wait, DOS exit 0 — enough to try the hosts end to end. The machine's VGA
// does not send frames to the host yet, so the stand-in sends the text screen
// itself once per frame.
#include "shell/shell.h"

#include <string_view>

#include "platform/clock.h"
#include "platform/devices/vga.h"

namespace melovra::shell {

namespace {

using platform::Machine;
using platform::Registers;

constexpr platform::Nanos frame_period{1'000'000'000'000 / 70'086};  // 1 / 70.086 Hz

class TextFrames {
public:
    explicit TextFrames(Machine& m) : machine_(m) { schedule(); }
    ~TextFrames() { machine_.clock.cancel(event_); }
    TextFrames(const TextFrames&) = delete;
    TextFrames& operator=(const TextFrames&) = delete;

private:
    void schedule() {
        event_ = machine_.clock.schedule_in(frame_period, [this] {
            frame_.mode = machine_.vga.mode();
            machine_.memory.read_block(platform::Vga::text_base, frame_.text);
            machine_.host().video_frame(frame_);
            ++frame_.number;
            schedule();
        });
    }

    Machine& machine_;
    platform::VideoFrame frame_;
    platform::Clock::EventId event_ = 0;
};

void print(Machine& m, std::string_view text) {
    for (const char c : text) {
        Registers r;
        r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
        m.interrupt(0x10, r);
    }
}

}  // namespace

void run_shell(Machine& machine) {
    Registers r;
    r.ax = 0x0003;
    machine.interrupt(0x10, r);
    TextFrames frames(machine);
    print(machine, "MELOVRA\r\n\r\nThe shell is not built yet; this stand-in tries the host.\r\nPress a key to end.\r\n");
    r.ax = 0x0000;
    machine.interrupt(0x16, r);
    r.ax = 0x4C00;
    machine.int21(r);
}

}  // namespace melovra::shell
