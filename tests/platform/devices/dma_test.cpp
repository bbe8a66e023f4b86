#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/dma.h"
#include "platform/memory.h"

using namespace melovra::platform;

namespace {

// Programs channel 1 as a driver does for one single-cycle block.
void program_channel1(Dma& dma, uint32_t address, uint16_t count, uint8_t mode = 0x49) {
    dma.write(0x0A, 0x05);
    dma.write(0x0C, 0x00);
    dma.write(0x0B, mode);
    dma.write(0x02, static_cast<uint8_t>(address));
    dma.write(0x02, static_cast<uint8_t>(address >> 8));
    dma.write(0x83, static_cast<uint8_t>(address >> 16));
    dma.write(0x03, static_cast<uint8_t>(count));
    dma.write(0x03, static_cast<uint8_t>(count >> 8));
    dma.write(0x0A, 0x01);
}

uint16_t read_word(Dma& dma, uint16_t port) {
    const uint8_t lo = dma.read(port);
    return static_cast<uint16_t>(lo | (dma.read(port) << 8));
}

}  // namespace

TEST(Dma, BlockIsPulledInOrderAndEndsAtTerminalCount) {
    Memory memory;
    for (uint32_t i = 0; i < 16; ++i) memory.write8(0x2F000 + i, static_cast<uint8_t>(0x10 + i));
    Dma dma(memory);
    program_channel1(dma, 0x2F000, 9);  // ten bytes
    EXPECT_FALSE(dma.masked(1));

    std::vector<uint8_t> got(4);
    auto r = dma.pull(1, got);
    EXPECT_EQ(r.status, Dma::Pull::accepted);
    EXPECT_EQ(r.delivered, 4u);
    EXPECT_EQ(got, (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    // Current registers move, base registers stay; reads go low byte first.
    EXPECT_EQ(read_word(dma, 0x02), 0xF004);
    EXPECT_EQ(read_word(dma, 0x03), 5);
    EXPECT_EQ(dma.base_address(1), 0xF000);
    EXPECT_EQ(dma.base_count(1), 9);

    got.assign(16, 0);
    r = dma.pull(1, got);
    EXPECT_EQ(r.status, Dma::Pull::terminal_count);
    EXPECT_EQ(r.delivered, 6u);
    EXPECT_EQ(got[5], 0x19);
    EXPECT_TRUE(dma.masked(1));  // no auto-initialisation: the channel masks itself
    EXPECT_EQ(dma.read(0x08) & 0x02, 0x02);
    EXPECT_EQ(dma.read(0x08) & 0x02, 0x00);  // the status read cleared the bit
    EXPECT_EQ(dma.pull(1, got).status, Dma::Pull::masked);
}

TEST(Dma, AddressWrapsInsideItsPageAndAutoInitialiseReloads) {
    Memory memory;
    memory.write8(0x1FFFF, 0xAA);
    memory.write8(0x10000, 0xBB);  // the page register does not count
    memory.write8(0x20000, 0xCC);
    Dma dma(memory);
    program_channel1(dma, 0x1FFFF, 1, 0x59);  // auto-initialise
    std::vector<uint8_t> got(3);
    const auto r = dma.pull(1, got);
    EXPECT_EQ(r.status, Dma::Pull::terminal_count);
    EXPECT_EQ(r.delivered, 2u);
    EXPECT_EQ(got[0], 0xAA);
    EXPECT_EQ(got[1], 0xBB);
    EXPECT_FALSE(dma.masked(1));
    EXPECT_EQ(dma.current_address(1), 0xFFFF);
    EXPECT_EQ(dma.current_count(1), 1);
}

TEST(Dma, MaskedOrWrongDirectionGivesNothing) {
    Memory memory;
    Dma dma(memory);
    std::vector<uint8_t> got(2);
    EXPECT_EQ(dma.pull(1, got).status, Dma::Pull::masked);  // masked since power-on
    program_channel1(dma, 0x1000, 10, 0x45);                  // device-to-memory transfer
    EXPECT_EQ(dma.pull(1, got).status, Dma::Pull::masked);
    program_channel1(dma, 0x1000, 10);
    dma.write(0x0F, 0x02);  // all-mask register
    EXPECT_EQ(dma.pull(1, got).status, Dma::Pull::masked);
    dma.write(0x0E, 0x00);  // clear all masks
    EXPECT_EQ(dma.pull(1, got).status, Dma::Pull::accepted);
}

TEST(Dma, AttachedDeviceIsBroughtUpToDateBeforeRegisterAccess) {
    Memory memory;
    Dma dma(memory);
    program_channel1(dma, 0x3000, 99);
    int syncs = 0;
    dma.attach(1, [&] {
        ++syncs;
        std::vector<uint8_t> one(1);
        dma.pull(1, one);  // the device consumes one byte per look
    });
    // Each of the two reads synced first: the low byte after one byte moved,
    // the high byte after two, as a block in flight gives them.
    EXPECT_EQ(read_word(dma, 0x02), 0x3001);
    EXPECT_EQ(syncs, 2);
    EXPECT_EQ(dma.current_address(1), 0x3002);
    dma.read(0x04);  // another channel's register: no sync
    EXPECT_EQ(syncs, 2);
}
