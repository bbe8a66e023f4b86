#include <gtest/gtest.h>

#include "platform/machine.h"

using namespace melovra::platform;

namespace {

TEST(KeyboardController, PortSixtyIsALatchThatMovesOnOnlyAfterARead) {
    Machine m;
    m.out8(0x21, static_cast<uint8_t>(m.pic.master_mask() | 0x02));  // IRQ 1 masked, as in the control loop
    EXPECT_EQ(m.in8(0x64) & KeyboardController::status_output_full, 0);
    m.keyboard.receive(0x3B);
    m.keyboard.receive(0xBB);
    m.keyboard.receive(0x01);

    struct Read { uint8_t value; bool full_after; };
    const Read reads[] = {
        {0x3B, true},   // the next byte arrives once this one is taken
        {0xBB, true},
        {0x01, false},
        {0x01, false},  // nothing new: the same byte again
        {0x01, false},
    };
    for (const Read& r : reads) {
        EXPECT_EQ(m.in8(0x60), r.value);
        EXPECT_EQ((m.in8(0x64) & KeyboardController::status_output_full) != 0, r.full_after);
    }
    m.keyboard.receive(0x1C);
    EXPECT_EQ(m.in8(0x60), 0x1C);
}

TEST(KeyboardController, OutputPortCommandOpensTheA20Gate) {
    Machine m;
    EXPECT_FALSE(m.keyboard.a20_enabled());
    EXPECT_EQ(m.in8(0x64) & KeyboardController::status_input_full, 0);
    m.out8(0x60, 0xDF);  // without the command: a keyboard byte, not the port
    EXPECT_FALSE(m.keyboard.a20_enabled());
    m.out8(0x64, KeyboardController::write_output_port);
    m.out8(0x60, 0xDF);
    EXPECT_TRUE(m.keyboard.a20_enabled());
    EXPECT_EQ(m.keyboard.output_port(), 0xDF);
}

}  // namespace
