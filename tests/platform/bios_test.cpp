/*
 * Calls the BIOS time and keyboard services through software interrupts and checks them against
 * virtual time. Timers on the machine's clock raise an interrupt or deliver scan codes while a
 * BIOS call is waiting. The outcome is read from the returned registers, the flag byte in memory
 * and the clock.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "platform/machine.h"
#include "support/irq5.h"
#include "support/poll.h"

using namespace melovra::platform;
using melovra::test_support::poll_until;

namespace {

// Splits the time into CX:DX and the flag's address into ES:BX. 1000000 is F4240h, so CX = 000Fh
// and DX = 4240h; flag 5000h becomes 0500h:0000h. The returned registers carry the call's answer
// in `carry`.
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
    const Machine::Code handler = melovra::test_support::install_irq5(m, [&] { ++taken; });
    m.cli();
    Clock::Timer raise(m.clock, [&] { m.pic.raise(5); });
    raise.schedule_in(microseconds(10));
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

    // Bit 7 is still set from the first wait; without clearing it the last check could not tell a
    // cancelled wait from a finished one.
    m.memory.write8(flag, 0);
    EXPECT_FALSE(int15(m, 0x8301, 0).carry);  // cancel
    // Twice the cancelled length, so the wait would have ended by now.
    m.wait(microseconds(20000));
    EXPECT_EQ(m.memory.read8(flag), 0);
}

TEST(BiosKeyboard, ReadKeyWaitsForTheKeyboardInterrupt) {
    Machine m;
    // 'a' make, its break (no key), Alt (a modifier, no key), F1: a millisecond apart from 5 ms on.
    const std::array<uint8_t, 4> codes{0x1E, 0x9E, 0x38, 0x3B};
    size_t typed = 0;
    // The callback schedules its own timer again, so the variable must exist before the timer is
    // built; the optional allows that.
    std::optional<Clock::Timer<std::function<void()>>> type;
    type.emplace(m.clock, [&] {
        m.keyboard.receive(codes[typed++]);
        if (typed < codes.size()) type->schedule_in(milliseconds(1));
    });
    type->schedule_in(milliseconds(5));
    Registers r;
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    // AH holds the scan code 1Eh and AL the character 'a', 61h.
    EXPECT_EQ(r.ax, 0x1E61);
    EXPECT_GE(m.clock.now(), milliseconds(5));
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    // The codes arrive at 5, 6, 7 and 8 ms; this read passes over the two that make no key. F1 has
    // no character, so AL is 0.
    EXPECT_EQ(r.ax, 0x3B00);
}

}  // namespace
