#include <gtest/gtest.h>

#include <cstdint>

#include "platform/memory.h"

using melovra::platform::Memory;

namespace {

// What a word access must do, spelt out byte by byte: each byte outside
// memory reads as open bus and is not written; the address wraps at 32 bits.
uint32_t bytewise_read(const Memory& m, uint32_t a, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= uint32_t{m.read8(a + i)} << (8 * i);
    return v;
}

}  // namespace

// Words and double words take one host access when wholly inside memory and
// the byte path at the edges: both must give what the bytes say, wherever
// the access starts.
TEST(Memory, WordAccessesAgreeWithTheirBytesInsideAndAtTheEdges) {
    constexpr uint32_t top = Memory::size;
    for (const uint32_t a : {0u, 1u, 0x12345u, top - 5, top - 4, top - 3, top - 2, top - 1, top, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        Memory m;
        for (uint32_t i = 0; i < 8; ++i) m.write8(a - 2 + i, static_cast<uint8_t>(0xA0 + i));
        EXPECT_EQ(m.read16(a), bytewise_read(m, a, 2)) << std::hex << a;
        EXPECT_EQ(m.read32(a), bytewise_read(m, a, 4)) << std::hex << a;

        m.write32(a, 0x11223344);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t at = a + i;
            EXPECT_EQ(m.read8(at), at < top ? static_cast<uint8_t>(0x11223344u >> (8 * i)) : Memory::open_bus)
                << std::hex << a << " byte " << i;
        }
        m.write16(a, 0xBEEF);
        EXPECT_EQ(m.read8(a), a < top ? 0xEF : Memory::open_bus) << std::hex << a;
        EXPECT_EQ(m.read8(a + 1), a + 1 < top ? 0xBE : Memory::open_bus) << std::hex << a;
        EXPECT_EQ(m.read8(a + 2), a + 2 < top ? 0x22 : Memory::open_bus) << std::hex << a;
    }
}
