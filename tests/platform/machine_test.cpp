#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/console_capture.h"
#include "platform/machine.h"
#include "support/irq5.h"

using namespace melovra::platform;

namespace {

TEST(MachineCode, InstallingAndRemovingForeverNeverTakesALiveAddress) {
    Machine m;
    ConsoleCapture console;
    m.set_host(&console);
    Machine::Code kept = m.install_code([](Registers& r) { r.bx = 0x5151; });
    for (int i = 0; i < 10000; ++i) {
        Machine::Code passing = m.install_code([](Registers&) {});
        ASSERT_NE(passing.address(), kept.address()) << i;
    }
    Registers r;
    m.call(kept.address(), r);
    EXPECT_EQ(r.bx, 0x5151);
    r.ax = 0x0E41;  // the BIOS, installed first, still answers
    m.interrupt(0x10, r);
    EXPECT_EQ(console.text, "A");
}

TEST(MachineCode, AnAddressWithNothingThereIsABareIret) {
    Machine m;
    FarPtr gone;
    {
        Machine::Code c = m.install_code([](Registers& r) { r.ax = 1; });
        gone = c.address();
    }
    Registers r;
    m.call(gone, r);
    EXPECT_EQ(r.ax, 0);
}

}  // namespace

namespace {

// HLT wakes at the first interrupt taken, events running on the way, and
// gives up after its longest sleep when none comes; the flag is restored.
TEST(MachineHalt, SleepsUntilTheFirstInterruptOrItsLongest) {
    Machine m;
    int taken = 0;
    const Machine::Code handler = melovra::test_support::install_irq5(m, [&] { ++taken; });
    int raised = 0;
    Clock::Timer raise(m.clock, [&] { ++raised; m.pic.raise(5); });
    Clock::Timer later(m.clock, [&] { ++raised; });
    raise.schedule(microseconds(300));
    later.schedule(microseconds(310));
    m.cli();
    EXPECT_TRUE(m.halt(milliseconds(100)));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(raised, 1);  // woken at 300 us: the next event is still to come
    EXPECT_FALSE(m.interrupts_enabled());
    m.pic.lower(5);

    const Nanos before = m.clock.now();
    EXPECT_FALSE(m.halt(milliseconds(30)));  // two retraces pass, no interrupt
    EXPECT_EQ(m.clock.now() - before, milliseconds(30));
    EXPECT_EQ(raised, 2);
}

}  // namespace

namespace {

// Stands at the VGA's status port, forwards to it and counts the reads;
// without the VGA's promise a machine polling through it makes every read
// of its loop.
struct CountedStatus : PortDevice {
    Vga& vga;
    bool promise;
    int reads = 0;
    CountedStatus(Vga& v, bool p) : vga(v), promise(p) {}
    uint8_t read(uint16_t port) override {
        ++reads;
        return vga.read(port);
    }
    void write(uint16_t port, uint8_t value) override { vga.write(port, value); }
    Nanos steady_until(uint16_t port, uint8_t mask) const override { return promise ? vga.steady_until(port, mask) : Nanos{}; }
};

// A polling loop sees every change of the status at the same moment, and an
// interrupt whose handler takes time is taken at the same read, whether the
// machine makes every read of the loop, skips those of an in8 loop that can
// show nothing new, or runs the loop as a poll8 for the bits it tests.
TEST(MachinePolling, SkippedReadsChangeNothingTheLoopSees) {
    enum class Loop { every_read, in8_skipping, poll8 };
    struct Run {
        std::vector<std::pair<int64_t, uint8_t>> seen;  // (time, tested bits) at each loop's end
        std::vector<int64_t> handled;
        int reads = 0;
    };
    const auto run = [](Loop loop) {
        Machine m;
        CountedStatus proxy(m.vga, loop != Loop::every_read);
        m.ports.map(Vga::input_status_port, Vga::input_status_port, &proxy);
        Run r;
        const Machine::Code handler = melovra::test_support::install_irq5(m, [&] {
            r.handled.push_back(m.clock.now().count);
            m.pic.lower(5);
            for (int i = 0; i < 3; ++i) m.in8(0x61);  // a handler that takes a few microseconds
        });
        std::optional<Clock::Timer<std::function<void()>>> raise;
        raise.emplace(m.clock, [&] {
            m.pic.raise(5);
            if (r.handled.size() < 40) raise->schedule_in(nanoseconds(777'777));
        });
        raise->schedule(nanoseconds(123'456));
        // Reads the status until the bits of `mask` read `value`.
        const auto wait = [&](uint8_t mask, uint8_t value) {
            uint8_t s = 0;
            if (loop == Loop::poll8) s = m.poll8(Vga::input_status_port, mask, value);
            else while (((s = m.in8(Vga::input_status_port)) & mask) != value) {}
            r.seen.emplace_back(m.clock.now().count, s & mask);
        };
        for (int frame = 0; frame < 3; ++frame) {
            wait(Vga::status_vertical_retrace, 0);
            wait(Vga::status_vertical_retrace, Vga::status_vertical_retrace);
            wait(Vga::status_display_disabled, 0);  // into the next shown line
            wait(Vga::status_display_disabled, Vga::status_display_disabled);
        }
        r.reads = proxy.reads;
        return r;
    };
    const Run every = run(Loop::every_read), skipped = run(Loop::in8_skipping), polled = run(Loop::poll8);
    EXPECT_EQ(skipped.seen, every.seen);
    EXPECT_EQ(skipped.handled, every.handled);
    EXPECT_EQ(polled.seen, every.seen);
    EXPECT_EQ(polled.handled, every.handled);
    EXPECT_GE(every.handled.size(), 40u);
    EXPECT_LT(skipped.reads * 4, every.reads);
    EXPECT_LT(polled.reads * 20, skipped.reads);  // a retrace wait no longer goes line by line
}

}  // namespace
