#include <gtest/gtest.h>

#include <vector>

#include "platform/console_capture.h"
#include "platform/machine.h"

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
    Machine::Code handler = m.install_code([&](Registers&) { ++taken; m.out8(0x20, Pic::eoi); });
    m.set_vector(0x0D, handler.address());  // IRQ 5
    m.out8(0x21, static_cast<uint8_t>(m.pic.master_mask() & ~0x20));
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
