/*
 * Covers hooking the interrupt 21h vector, ending the program with an exit code, and printing
 * text. The hooks are host functions installed at machine addresses; they look at the registers
 * and forward a call by calling the address the vector held before. Printed text is followed both
 * to the host's console and into text memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console_capture.h"
#include "platform/machine.h"
#include "support/dos_call.h"
#include "support/program_exit.h"

using namespace melovra::platform;
using melovra::test_support::exit_code_of;
using melovra::test_support::int21;
using melovra::test_support::place;

namespace {

TEST(DosVectors, AHookInFrontOfDosSeesEveryCallAndForwardsTheRest) {
    Machine m;
    int seen = 0;
    FarPtr previous{};
    // The hook holds the old address by reference, and it is filled in only after the
    // installation. That works because no call reaches the hook until the vector is set.
    Machine::Code hook = m.install_code([&](Registers& r) {
        ++seen;
        if (r.ah() == 0x30) {  // served by the hook itself
            r.ax = 0x1234;
            return;
        }
        m.call(previous, r);
    });
    const Registers got = int21(m, {.ax = 0x3521});
    previous = FarPtr{got.es, got.bx};
    int21(m, {.ax = 0x2521, .dx = hook.address().offset, .ds = hook.address().segment});
    EXPECT_EQ(m.vector(0x21), hook.address());
    EXPECT_EQ(seen, 0);  // the set itself went to DOS before the hook was in place

    const Registers now = int21(m, {.ax = 0x3521});
    EXPECT_EQ((FarPtr{now.es, now.bx}), hook.address());
    EXPECT_EQ(int21(m, {.ax = 0x3000}).ax, 0x1234);
    const Registers refused = int21(m, {.ax = 0x4800, .bx = 1});  // forwarded: the program holds all memory
    EXPECT_TRUE(refused.carry);
    EXPECT_EQ(refused.ax, dos_error::insufficient_memory);
    // The three are the vector query, function 30h and the refused allocation.
    EXPECT_EQ(seen, 3);

    int21(m, {.ax = 0x2521, .dx = previous.offset, .ds = previous.segment});
    int21(m, {.ax = 0x4800, .bx = 1});
    EXPECT_EQ(seen, 4);  // the restoring call passed the hook; nothing after it does
}

TEST(DosExit, TheExitCodeReachesTheHostThroughAnyHook) {
    for (const uint8_t code : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{255}}) {
        SCOPED_TRACE(int{code});
        Machine m;
        bool hook_saw_exit = false;
        // Taken before the hook goes in: read afterwards it would be the hook's own address, and
        // forwarding would call the hook again without end.
        const FarPtr dos = m.vector(0x21);
        Machine::Code hook = m.install_code([&](Registers& r) {
            hook_saw_exit = r.ah() == 0x4C;
            m.call(dos, r);
        });
        m.set_vector(0x21, hook.address());
        // The exit code travels in the low byte of AX, so 255 is sent as 4CFFh.
        EXPECT_EQ(exit_code_of([&] { int21(m, {.ax = static_cast<uint16_t>(0x4C00 | code)}); }), code) << "exit returned";
        EXPECT_TRUE(hook_saw_exit);
    }
}

TEST(DosPrint, TextUpToTheDollarGoesThroughTheTeletypeAsUtf8) {
    struct Case { std::string bytes; std::string console; };
    const Case cases[] = {
        {"Hello$ not this", "Hello"},
        {"\xC4\xC4\xC4\r\n$", "───\r\n"},
        {"\xC9\xCD\xBB \xB3 \xDB\xB0$", "╔═╗ │ █░"},
        {"$", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        Machine m;
        ConsoleCapture console;
        m.set_host(&console);
        const FarPtr at = place(m, c.bytes);
        int21(m, {.ax = 0x0900, .dx = at.offset, .ds = at.segment});
        EXPECT_EQ(console.text, c.console);
    }
}

TEST(DosPrint, TheTextAlsoLandsInTextMemoryAtTheCursor) {
    Machine m;
    const FarPtr at = place(m, "A\xC4\r\nB$");
    int21(m, {.ax = 0x0900, .dx = at.offset, .ds = at.segment});
    EXPECT_EQ(m.memory.read8(Vga::text_base), 'A');
    EXPECT_EQ(m.memory.read8(Vga::text_base + 2), 0xC4);
    // A text row is 80 cells of one character and one attribute byte, so the second row starts at
    // 160. B fills its first cell and leaves the cursor at column 1.
    EXPECT_EQ(m.memory.read8(Vga::text_base + 160), 'B');
    EXPECT_EQ(m.bios.cursor_row(), 1);
    EXPECT_EQ(m.bios.cursor_column(), 1);
}

}  // namespace
