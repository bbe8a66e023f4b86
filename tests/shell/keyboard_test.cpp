// The keyboard through the whole run: while IRQ 1 is unmasked the BIOS takes
// the scan codes for detection's key waits; once the shell has masked it, the
// control loop reads the raw make and break codes at port 60h itself.
#include <gtest/gtest.h>

#include <vector>

#include "shell_rig.h"

namespace melovra::shell_test {
namespace {

using Kind = Event::Kind;

TEST(ShellKeyboard, DetectionGetsItsKeysThroughTheBiosThenTheLoopReadsRawCodes) {
    // A card on line 10, which the probe does not cover: detection asks, "4"
    // is ignored, "0" means line 10, Space answers the last key wait.
    RunPlan plan{.card = platform::CardConfig{.irq = 10}, .keys = "4 +2 0 +2 Space +150 F2", .frames = 170};
    Trace trace;
    const RunResult r = run_program(plan, trace);
    EXPECT_EQ(r.card.irq_number, 10);
    EXPECT_EQ(r.tune, 1);

    std::vector<uint8_t> before_mask, after_mask;  // values read at 60h, repeats dropped
    bool masked = false;
    for (const Event& e : trace.events) {
        if (e.kind == Kind::out && e.code == 0x21 && (e.value & 0x02)) masked = true;
        if (e.kind != Kind::in || e.code != 0x60) continue;
        auto& reads = masked ? after_mask : before_mask;
        if (reads.empty() || reads.back() != e.value) reads.push_back(static_cast<uint8_t>(e.value));
    }
    ASSERT_TRUE(masked);
    // The BIOS handler's reads, each make and break as it came, up to Space's
    // make; Space's break arrives once the line is masked.
    EXPECT_EQ(before_mask, (std::vector<uint8_t>{0x05, 0x85, 0x0B, 0x8B, 0x39}));
    // The loop's, once per frame: Space's break, then F2's make and break.
    EXPECT_EQ(after_mask, (std::vector<uint8_t>{0xB9, 0x3C, 0xBC}));
}

}  // namespace
}  // namespace melovra::shell_test
