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
