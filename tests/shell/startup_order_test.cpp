// The start-up order as the machine sees it: DOS and video BIOS calls and the
// port accesses of each step, up to the first palette byte of the title.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "shell_rig.h"

namespace melovra::shell_test {
namespace {

using Kind = Event::Kind;

// 3DAh's value follows the beam, so its reads are shown without it.
std::string describe(const Event& e) {
    switch (e.kind) {
    case Kind::dos: return fmt::format("int 21h {:04X} BX={:04X}", e.code, e.value);
    case Kind::video_bios: return fmt::format("int 10h {:04X}", e.code);
    case Kind::in: return e.code == 0x3DA ? std::string("in 3DA") : fmt::format("in {:03X} {:02X}", e.code, e.value);
    case Kind::out: return fmt::format("out {:03X} {:02X}", e.code, e.value);
    }
    return {};
}

TEST(StartUp, RunsItsStepsInOrder) {
    Trace trace;
    trace.stop_when = [](const Event& e) { return e.kind == Kind::out && e.code == 0x3C8; };
    const RunResult r = run_program({.keys = "Space", .frames = 100}, trace, {.vga = {0x3C0, 0x3C2, 0x3C8, 0x3CC, 0x3DA}, .card = {0x216}});
    ASSERT_EQ(r.exit_code, stopped) << "the title's palette never came";

    std::vector<std::string> seen;
    uint8_t misc = 0, mask = 0;
    for (const Event& e : trace.events) {
        // 0Eh: detection's teletype; 3Fh, 42h: reads and seeks of the executable.
        if (e.kind == Kind::video_bios && e.code >> 8 == 0x0E) continue;
        if (e.kind == Kind::dos && (e.code >> 8 == 0x3F || e.code >> 8 == 0x42)) continue;
        if (e.kind == Kind::in && e.code == 0x3CC) misc = static_cast<uint8_t>(e.value);
        if (e.kind == Kind::in && e.code == 0x21) mask = static_cast<uint8_t>(e.value);
        seen.push_back(describe(e));
    }
    EXPECT_EQ(mask & 0x80, 0) << "the card's line 7 is unmasked when the shell reads the mask";

    // Each group's lines come back to back; the groups in this order.
    const std::vector<std::vector<std::string>> steps = {
        {"int 21h 4A00 BX=493E"},                                       // 1: 18,750 paragraphs
        {"out 216 01"},                                                 // 2: detection resets the DSP at 210h first
        {"int 21h 3D02 BX=0000"},                                       // 3: the redirector opens the executable
        {"int 21h 2521 BX=0000"},                                       //    and takes vector 21h
        {"int 21h 4800 BX=0FB4"},                                       // 4: the loader's buffer
        {"int 10h 0013", fmt::format("in 3CC {:02X}", misc),            // 5: mode 13h
         fmt::format("out 3C2 {:02X}", misc | 0xC0),                    // 6: sync polarities
         "in 3DA", "out 3C0 11", "out 3C0 E5", "out 3C0 20"},           // 7: border, display back on
        {"int 21h 4800 BX=222E"},                                       // 9: the driver's DMA block
        {fmt::format("in 021 {:02X}", mask), fmt::format("out 021 {:02X}", mask | 0x02)},  // 10: IRQ 1 masked
        {"out 3C8 00"},                                                 // 11: the title's palette
    };
    size_t at = 0;
    for (const auto& group : steps) {
        while (at < seen.size() && seen[at] != group.front()) ++at;
        ASSERT_LT(at, seen.size()) << "\"" << group.front() << "\" missing, or out of order";
        for (const std::string& line : group) {
            ASSERT_LT(at, seen.size());
            EXPECT_EQ(seen[at], line) << "in the group of \"" << group.front() << "\"";
            ++at;
        }
    }
    // 8: the two settings start_playback found; it has replaced the rate by
    // what the Pro's time constant gives.
    EXPECT_EQ(r.output_rate, 22727);
    EXPECT_EQ(r.render_calls_per_second, 57);
}

}  // namespace
}  // namespace melovra::shell_test
