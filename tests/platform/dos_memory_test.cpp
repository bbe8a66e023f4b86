#include <gtest/gtest.h>

#include <optional>

#include "platform/machine.h"
#include "support/dos_call.h"

using namespace melovra::platform;
using melovra::test_support::int21;

namespace {

// One machine, one sequence: each step sees the blocks the previous ones
// left. Segments: DOS's first arena header at 07FFh, the program's block at
// 0800h, conventional memory ending at A000h; every block has a one-paragraph
// header in front.
struct Step {
    const char* what;
    uint16_t ax, bx, es;
    bool carry;
    uint16_t result_ax;                 // checked when given (nonzero) or on failure
    std::optional<uint16_t> result_bx;  // the largest free block on 8
};

TEST(DosMemory, AllocateFreeResizeAndTheirFailures) {
    Machine m;
    const Step steps[] = {
        {"allocate while the program holds everything", 0x4800, 1, 0, true, 8, 0},
        {"shrink the program's block", 0x4A00, 0x1000, 0x0800, false, 0, {}},
        {"allocate A", 0x4800, 0x100, 0, false, 0x1801, {}},
        {"allocate B", 0x4800, 0x200, 0, false, 0x1902, {}},
        {"too large: the largest free block in BX", 0x4800, 0xFFFF, 0, true, 8, 0xA000 - 0x1B03},
        {"free a block that does not exist", 0x4900, 0, 0x1234, true, 9, {}},
        {"resize a block that does not exist", 0x4A00, 1, 0x1234, true, 9, {}},
        {"free A", 0x4900, 0, 0x1801, false, 0, {}},
        {"free A again", 0x4900, 0, 0x1801, true, 9, {}},
        {"grow B past the end: the most it can take in BX", 0x4A00, 0xFFFF, 0x1902, true, 8, 0x200 + 1 + (0xA000 - 0x1B03)},
        {"grow B to exactly that", 0x4A00, 0xA000 - 0x1902, 0x1902, false, 0, {}},
        {"first fit takes A's hole", 0x4800, 0x100, 0, false, 0x1801, {}},
        {"nothing left", 0x4800, 1, 0, true, 8, 0},
        {"shrink B", 0x4A00, 0x10, 0x1902, false, 0, {}},
        {"the freed tail is one block again", 0x4800, 0xFFFF, 0, true, 8, 0xA000 - 0x1913},
        {"free B", 0x4900, 0, 0x1902, false, 0, {}},
        {"B merges with the tail", 0x4800, 0xFFFF, 0, true, 8, 0xA000 - 0x1902},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Registers r = int21(m, {.ax = s.ax, .bx = s.bx, .es = s.es});
        EXPECT_EQ(r.carry, s.carry);
        if (s.carry || s.result_ax) {
            EXPECT_EQ(r.ax, s.result_ax);
        }
        if (s.result_bx) {
            EXPECT_EQ(r.bx, *s.result_bx);
        }
    }
}

TEST(DosMemory, ConventionalMemorySizeBoundsTheArena) {
    struct Case { uint32_t kb; uint16_t largest; };
    for (const Case c : {Case{640, 0xA000 - 0x800}, Case{128, 0x2000 - 0x800}, Case{32, 0}, Case{4096, 0xA000 - 0x800}}) {
        SCOPED_TRACE(c.kb);
        Machine m(MachineConfig{.drive = {}, .conventional_kb = c.kb});
        EXPECT_EQ(m.dos.memory().size_of(m.dos.psp_segment()), c.largest);
    }
}

}  // namespace
