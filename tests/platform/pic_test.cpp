#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/machine.h"

using namespace melovra::platform;

namespace {

// Handlers on IRQ 5 (vector 0Dh) and IRQ 10 (vector 72h) that record their
// line and, when told to, send the end of interrupt.
class PicTest : public ::testing::Test {
protected:
    PicTest() {
        m.set_vector(0x0D, irq5.address());
        m.set_vector(0x72, irq10.address());
        m.out8(0x21, static_cast<uint8_t>(m.pic.master_mask() & ~0x20));
        m.out8(0xA1, static_cast<uint8_t>(m.pic.slave_mask() & ~0x04));
    }
    Machine m;
    bool send_eoi = true;
    std::vector<int> taken;
    Machine::Code irq5 = m.install_code([this](Registers&) {
        taken.push_back(5);
        if (send_eoi) m.out8(0x20, Pic::eoi);
    });
    Machine::Code irq10 = m.install_code([this](Registers&) {
        taken.push_back(10);
        m.out8(0xA0, Pic::eoi);
        m.out8(0x20, Pic::eoi);
    });
};

TEST_F(PicTest, ARequestIsTakenAtTheNextServicePointOnlyWhileIfIsSet) {
    m.cli();
    m.pic.raise(5);
    m.in8(0x61);
    m.wait(microseconds(100));
    EXPECT_TRUE(taken.empty());
    m.sti();
    EXPECT_EQ(taken, std::vector<int>{5});
    EXPECT_TRUE(m.interrupts_enabled());  // IRET gives the flag back

    m.pic.raise(5);
    EXPECT_EQ(taken.size(), 1u);  // raising alone is no service point
    m.in8(0x61);
    EXPECT_EQ(taken.size(), 2u);
}

TEST_F(PicTest, MaskedAndInServiceLinesWait) {
    m.out8(0x21, static_cast<uint8_t>(m.pic.master_mask() | 0x20));
    m.pic.raise(5);
    m.in8(0x61);
    EXPECT_TRUE(taken.empty());
    m.out8(0x21, static_cast<uint8_t>(m.pic.master_mask() & ~0x20));
    EXPECT_EQ(taken.size(), 1u);  // delivered at the unmasking write

    send_eoi = false;
    m.pic.raise(5);
    m.in8(0x61);
    m.pic.raise(5);
    m.in8(0x61);
    EXPECT_EQ(taken.size(), 2u);  // no EOI: the line is still in service
    m.out8(0x20, Pic::eoi);
    EXPECT_EQ(taken.size(), 3u);
}

TEST_F(PicTest, SlaveLinesArriveThroughTheCascade) {
    m.pic.raise(10);
    m.in8(0x61);
    EXPECT_EQ(taken, std::vector<int>{10});
    EXPECT_EQ(m.pic.master_in_service(), 0);
    EXPECT_EQ(m.pic.slave_in_service(), 0);

    m.out8(0x21, static_cast<uint8_t>(m.pic.master_mask() | 0x04));  // cascade masked
    m.pic.raise(10);
    m.in8(0x61);
    EXPECT_EQ(taken.size(), 1u);
}

// Fully nested: the lowest line number wins, a line in service holds back
// itself and every lower-priority line, and a higher-priority one still
// interrupts it.
TEST(Pic, PriorityIsByLineNumberAndNested) {
    Pic pic;
    pic.write(0x21, 0x00);
    pic.raise(5);
    pic.raise(3);
    EXPECT_EQ(pic.acknowledge(), std::optional<uint8_t>{0x0B});
    EXPECT_EQ(pic.acknowledge(), std::nullopt);  // 5 waits behind 3
    pic.raise(3);
    EXPECT_EQ(pic.acknowledge(), std::nullopt);  // so does 3 itself
    pic.raise(0);
    EXPECT_EQ(pic.acknowledge(), std::optional<uint8_t>{0x08});
    pic.write(0x20, Pic::eoi);  // ends 0
    EXPECT_EQ(pic.acknowledge(), std::nullopt);
    pic.write(0x20, Pic::eoi);  // ends 3
    EXPECT_EQ(pic.acknowledge(), std::optional<uint8_t>{0x0B});
    pic.write(0x20, Pic::eoi);
    EXPECT_EQ(pic.acknowledge(), std::optional<uint8_t>{0x0D});
    EXPECT_EQ(pic.master_in_service(), 0x20);
}

TEST_F(PicTest, RegistersReadBackThroughThePorts) {
    m.cli();
    m.pic.raise(5);
    m.out8(0x20, Pic::read_irr);
    EXPECT_EQ(m.in8(0x20) & 0x20, 0x20);
    m.out8(0x21, 0xFF);
    EXPECT_EQ(m.in8(0x21), 0xFF);
}

}  // namespace
