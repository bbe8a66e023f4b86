/*
 * Drives the VGA through its ports and the BIOS mode set, then checks its registers, its timing
 * and the frames it hands to the host. Time is virtual and moves only as the machine waits, reads
 * ports or has its clock advanced, so edges can be tested to the nanosecond. A recorder attached
 * as the host keeps each frame with its time. The timing tests compare what a polling loop sees
 * with positions worked out from the dot clock.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "platform/devices/vga_palette.h"
#include "platform/machine.h"
#include "platform/vga_frame_recorder.h"

using namespace melovra::platform;
using melovra::test::FrameRecorder;

namespace {

// BIOS function 0 sets the mode in AL; widening the byte into AX leaves AH, the function number,
// at zero.
void set_mode(Machine& m, uint8_t mode) {
    Registers r;
    r.ax = mode;
    m.interrupt(0x10, r);
}

// Fills 256 entries of three components with values that vary from byte to byte, so a shifted or
// swapped component shows. The mask keeps them to the six bits the DAC stores: i = 10 gives 70 + 3
// = 73, stored as 9.
std::array<uint8_t, 768> ramp_palette() {
    std::array<uint8_t, 768> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + i / 3) & 0x3F);
    return p;
}

// One poll of the status register per microsecond, as a retrace wait does.
struct Edges {
    std::vector<Nanos> starts, ends;
};
// The first read only sets the starting state, so a retrace already under way is not counted as a
// start. The loop ends because each port read moves the clock.
Edges poll_retrace(Machine& m, Nanos until) {
    Edges e;
    bool was = (m.in8(Vga::input_status_port) & Vga::status_vertical_retrace) != 0;
    while (m.clock.now() < until) {
        const bool is = (m.in8(Vga::input_status_port) & Vga::status_vertical_retrace) != 0;
        if (is && !was) e.starts.push_back(m.clock.now());
        if (!is && was) e.ends.push_back(m.clock.now());
        was = is;
    }
    return e;
}

}  // namespace

TEST(Vga, WholePaletteLoadLandsUnchangedAndReadsBack) {
    Machine m;
    set_mode(m, 0x13);
    const auto palette = ramp_palette();
    m.out8(Vga::dac_write_index_port, 0);
    for (uint8_t v : palette) m.out8(Vga::dac_data_port, v);
    EXPECT_EQ(m.vga.dac(), palette);

    m.out8(Vga::dac_read_index_port, 0);
    EXPECT_EQ(m.in8(Vga::dac_read_index_port), 0x03) << "DAC state: reading";
    std::array<uint8_t, 768> back{};
    for (auto& v : back) v = m.in8(Vga::dac_data_port);
    EXPECT_EQ(back, palette);
}

TEST(Vga, DacKeepsSixBitsWrapsAfterEntry255AndDropsAnUnfinishedTriple) {
    Machine m;
    m.out8(Vga::dac_write_index_port, 255);
    // Entry 255 starts at byte 255 * 3 = 765. Six bits are kept of each value, so FFh becomes 3Fh
    // and 40h becomes 0; the second triple goes to entry 0.
    for (uint8_t v : std::array<uint8_t, 6>{0xFF, 0x40, 0x3F, 1, 2, 3}) m.out8(Vga::dac_data_port, v);
    EXPECT_EQ(m.vga.dac()[765], 0x3F);
    EXPECT_EQ(m.vga.dac()[766], 0x00);
    EXPECT_EQ(m.vga.dac()[767], 0x3F);
    EXPECT_EQ(m.vga.dac()[0], 1) << "the index wraps to entry 0";
    EXPECT_EQ(m.vga.dac()[2], 3);

    // A new index before the blue component: the entry keeps its colour.
    m.out8(Vga::dac_write_index_port, 9);
    m.out8(Vga::dac_data_port, 20);
    m.out8(Vga::dac_data_port, 21);
    m.out8(Vga::dac_write_index_port, 9);
    // Entry 9 starts at byte 27, which would hold 20 if the first component had been stored on its
    // own.
    EXPECT_EQ(m.vga.dac()[27], 0);
    EXPECT_EQ(m.in8(Vga::dac_write_index_port), 9);
}

TEST(Vga, ModeSetLoadsTheBiosPaletteAndClearsTheScreen) {
    Machine m;
    m.memory.fill(Vga::graphics_base, 64000, 0x55);
    set_mode(m, 0x13);
    EXPECT_EQ(m.vga.dac(), default_vga_palette());
    EXPECT_EQ(m.memory.read8(Vga::graphics_base + 63999), 0);
    const auto& p = m.vga.dac();
    EXPECT_EQ((std::array<uint8_t, 3>{p[3 * 15], p[3 * 15 + 1], p[3 * 15 + 2]}), (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(p[3 * 31], 63) << "the grey ramp ends in white";
    EXPECT_EQ(p[3 * 32 + 2], 63) << "the first hue wheel starts at blue";
    EXPECT_EQ(std::accumulate(p.begin() + 3 * 248, p.end(), 0), 0) << "the last eight entries are black";
    EXPECT_EQ(m.vga.misc_output(), 0x63);
}

TEST(Vga, StartUpWritesSetTheBorderWhateverTheFlipFlopHeld) {
    Machine m;
    FrameRecorder host(m);
    set_mode(m, 0x13);
    m.out8(Vga::attribute_port, 0x31);  // leaves the flip-flop expecting data
    // The start-up sequence: sync polarities, then the overscan register.
    m.out8(Vga::misc_write_port, static_cast<uint8_t>(m.in8(Vga::misc_read_port) | 0xC0));
    // Reading the status port makes the attribute port expect an index again. Without it 11h would
    // be taken as data for the index written above.
    m.in8(Vga::input_status_port);
    m.out8(Vga::attribute_port, 0x11);
    EXPECT_FALSE(m.vga.display_enabled()) << "palette address source clear blanks the screen";
    m.out8(Vga::attribute_port, 0xE5);
    // Bit 5 of the index turns the display back on; 11h had it clear.
    m.out8(Vga::attribute_port, 0x20);
    EXPECT_EQ(m.vga.border(), 0xE5);
    EXPECT_TRUE(m.vga.display_enabled());
    // The mode set leaves 63h here, and 63h | C0h = E3h.
    EXPECT_EQ(m.vga.misc_output(), 0xE3);
    EXPECT_EQ(m.in8(Vga::attribute_port), 0x20);

    m.wait(Vga::retrace_start(1) - m.clock.now());
    ASSERT_FALSE(host.frames.empty());
    EXPECT_EQ(host.frames.back().border, 0xE5);
    EXPECT_EQ(host.frames.back().mode, 0x13);
}

TEST(Vga, RetraceBitFollowsThe70HzFrameWith14LineRetraces) {
    Machine m;
    FrameRecorder host(m);
    // The fourth retrace lasts 14 * 31.78 = 445 us, so 600 us past its start is late enough to see
    // it end.
    const Edges e = poll_retrace(m, Vga::retrace_start(3) + microseconds(600));
    ASSERT_EQ(e.starts.size(), 4u);
    ASSERT_EQ(e.ends.size(), 4u);
    const Nanos frame = Vga::retrace_start(1) - Vga::retrace_start(0);
    EXPECT_EQ(frame.count / 1000, 14268) << "70.086 Hz";
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Polled once a microsecond: each edge is seen within one poll.
        EXPECT_GE(e.starts[i], Vga::retrace_start(i));
        EXPECT_LT(e.starts[i], Vga::retrace_start(i) + microseconds(1) + nanoseconds(1));
        const Nanos length = e.ends[i] - e.starts[i];
        EXPECT_NEAR(static_cast<double>(length.count), 14 * 31778, 1000) << "14 lines of 31.78 us";
    }
    // One frame per retrace start, handed over right at the edge.
    ASSERT_EQ(host.frames.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(host.frames[i].number, i);
        EXPECT_EQ(host.times[i], Vga::retrace_start(i));
    }
}

TEST(Vga, DisplayDisabledBitCoversBlankingAndRetrace) {
    Machine m;
    int64_t shown = 0, blank = 0;
    int retrace_while_shown = 0;
    // Starting and stopping on a retrace start measures three whole frames, which keeps the share
    // of shown time free of partial ones.
    m.wait(Vga::retrace_start(0) - m.clock.now());
    // A polling loop: each value holds until the next read, however far the
    // machine moved the clock between them.
    Nanos at = m.clock.now();
    while (at < Vga::retrace_start(3)) {
        const uint8_t s = m.in8(Vga::input_status_port);
        const Nanos next = m.clock.now();
        ((s & Vga::status_display_disabled) ? blank : shown) += (next - at).count;
        if ((s & Vga::status_vertical_retrace) && !(s & Vga::status_display_disabled)) ++retrace_while_shown;
        at = next;
    }
    EXPECT_EQ(retrace_while_shown, 0);
    // 640 of 800 dots on 400 of 449 lines are shown: 71%.
    EXPECT_NEAR(static_cast<double>(shown) / static_cast<double>(shown + blank), 0.713, 0.02);
}

// The status read at any moment is the beam's position then, however the
// clock got there: a nanosecond either side of each dot edge where a bit
// changes, and long strides that land anywhere in a line.
TEST(Vga, StatusIsTheBeamPositionAtEveryMoment) {
    const auto expected = [](Nanos t) {
        const int64_t dot = Vga::dot_at(t) % Vga::dots_per_frame;
        const int64_t line = dot / Vga::dots_per_line, column = dot % Vga::dots_per_line;
        uint8_t s = 0;
        if (line >= 412 && line < 426) s |= Vga::status_vertical_retrace;
        if (line >= 400 || column >= 640) s |= Vga::status_display_disabled;
        return s;
    };
    Machine m;
    for (const int64_t line : {0, 1, 398, 399, 400, 401, 411, 412, 413, 425, 426, 448}) {
        for (const int64_t column : {0, 639, 640, 799}) {
            // Two frames ahead, so the first moment tested lies in the clock's future.
            const int64_t dot = 2 * Vga::dots_per_frame + line * Vga::dots_per_line + column;
            for (const Nanos t : {Vga::time_of_dot(dot) - nanoseconds(1), Vga::time_of_dot(dot), Vga::time_of_dot(dot + 1) - nanoseconds(1)}) {
                // Neighbouring dots share a moment: the last nanosecond of column 639 is also the
                // one before column 640. The clock is already there the second time and is left
                // alone.
                if (t > m.clock.now()) m.clock.advance_to(t);
                ASSERT_EQ(m.vga.input_status(), expected(m.clock.now())) << "line " << line << " column " << column << " at " << t.count;
            }
        }
    }
    // Strides run from 1 to 45,000 ns, and a line takes about 31,778, so some of them jump past a
    // whole line.
    for (int i = 0; i < 20000; ++i) {
        m.clock.advance(nanoseconds(1 + (i * 7919) % 45'000));
        ASSERT_EQ(m.vga.input_status(), expected(m.clock.now())) << m.clock.now().count;
    }
}

TEST(Vga, FramesCarryWhatTheModeShows) {
    Machine m;
    FrameRecorder host(m);
    set_mode(m, 0x13);
    m.memory.write8(Vga::graphics_base + 320 * 199 + 319, 0x42);
    m.wait(Vga::retrace_start(0) - m.clock.now());
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_EQ(host.frames[0].pixels[63999], 0x42);
    EXPECT_EQ(host.frames[0].palette, default_vga_palette());

    // Blanked (palette address source clear): the screen shows the border.
    m.in8(Vga::input_status_port);
    // With bit 5 clear this index both selects the overscan register and blanks the screen, which
    // stays blank until the next mode set.
    m.out8(Vga::attribute_port, 0x11);
    m.out8(Vga::attribute_port, 0x07);
    m.wait(Vga::retrace_start(1) - m.clock.now());
    EXPECT_EQ(host.frames[1].pixels[63999], 0x07);
    EXPECT_EQ(host.frames[1].pixels[0], 0x07);

    set_mode(m, 0x03);
    // The low byte comes first in memory: 41h is the character and 1Fh its attribute.
    m.memory.write16(Vga::text_base, 0x1F41);
    m.wait(Vga::retrace_start(2) - m.clock.now());
    EXPECT_EQ(host.frames[2].mode, 0x03);
    EXPECT_EQ(host.frames[2].text[0], 0x41);
    EXPECT_EQ(host.frames[2].text[1], 0x1F);
    // The next cell was not written here; it holds the space the mode set cleared it to.
    EXPECT_EQ(host.frames[2].text[2], 0x20);
    EXPECT_EQ(host.frames[2].border, 0) << "the mode set resets the overscan register";
}
