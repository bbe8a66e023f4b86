#include <gtest/gtest.h>

#include "platform/machine.h"
#include "support/poll.h"

using namespace melovra::platform;
using melovra::test_support::poll_until;

namespace {

Registers int15(Machine& m, uint16_t ax, uint32_t micros, uint32_t flag = 0) {
    Registers r;
    r.ax = ax;
    r.cx = static_cast<uint16_t>(micros >> 16);
    r.dx = static_cast<uint16_t>(micros);
    r.es = static_cast<uint16_t>(flag >> 4);
    r.bx = static_cast<uint16_t>(flag & 0xF);
    m.interrupt(0x15, r);
    return r;
}

TEST(BiosWait, TimedWaitAdvancesVirtualTimeByItsLength) {
    for (const uint32_t micros : {0u, 40u, 1000u, 1000000u, 0x12345u}) {
        SCOPED_TRACE(micros);
        Machine m;
        const Nanos before = m.clock.now();
        EXPECT_FALSE(int15(m, 0x8600, micros).carry);
        EXPECT_EQ(m.clock.now() - before, microseconds(micros));
    }
}

TEST(BiosWait, TimedWaitTakesInterruptsAndRestoresTheFlag) {
    Machine m;
    int taken = 0;
    Machine::Code handler = m.install_code([&](Registers&) { ++taken; m.out8(0x20, Pic::eoi); });
    m.set_vector(0x0D, handler.address());  // IRQ 5
    m.out8(0x21, static_cast<uint8_t>(m.pic.master_mask() & ~0x20));
    m.cli();
    m.clock.schedule_in(microseconds(10), [&] { m.pic.raise(5); });
    int15(m, 0x8600, 40);
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(m.interrupts_enabled());
}

TEST(BiosWait, EventWaitSetsBitSevenOfTheFlagWhenItsTimeHasPassed) {
    Machine m;
    const uint32_t flag = 0x5000;
    const Nanos start = m.clock.now();
    EXPECT_FALSE(int15(m, 0x8300, 10000, flag).carry);
    EXPECT_TRUE(int15(m, 0x8300, 10000, flag).carry);  // one at a time
    poll_until([&] { return (m.memory.read8(flag) & 0x80) != 0; }, [&] { m.in8(0x61); });  // the caller goes on, polling
    EXPECT_EQ(m.clock.now() - start, microseconds(10000));
    EXPECT_FALSE(int15(m, 0x8300, 10000, flag).carry);  // the finished one is gone

    m.memory.write8(flag, 0);
    EXPECT_FALSE(int15(m, 0x8301, 0).carry);  // cancel
    m.wait(microseconds(20000));
    EXPECT_EQ(m.memory.read8(flag), 0);
}

TEST(BiosKeyboard, ReadKeyWaitsForTheKeyboardInterrupt) {
    Machine m;
    m.clock.schedule_in(milliseconds(5), [&] { m.keyboard.receive(0x1E); });  // 'a' make
    m.clock.schedule_in(milliseconds(6), [&] { m.keyboard.receive(0x9E); });  // its break: no key
    m.clock.schedule_in(milliseconds(7), [&] { m.keyboard.receive(0x38); });  // Alt: a modifier, no key
    m.clock.schedule_in(milliseconds(8), [&] { m.keyboard.receive(0x3B); });  // F1
    Registers r;
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x1E61);
    EXPECT_GE(m.clock.now(), milliseconds(5));
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x3B00);
}

}  // namespace
