/*
 * Drives start_playback, render_step and stop_playback on a simulated PC and checks the hardware
 * state each one leaves behind. PlaybackRig supplies the machine, the tune, the driver and the
 * mixer; fill() renders ahead and until_next_block() lets the card reach its next block interrupt.
 * Half 0 of the DMA buffer plays silence first while the mixer fills half 1, and from then on the
 * two halves swap roles at each block. Many cases start and stop twice, since a tune switch does
 * the same and must not inherit anything from the first run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "playback_rig.h"
#include "support/program_exit.h"
#include "tunes.h"

using namespace melovra;
using namespace melovra::test;
using platform::CardConfig;

namespace {

// Padded to the 80 columns of a text row, so it can be compared with a whole row of the screen.
std::string box_line(std::string_view text) {
    std::string row = "  " + std::string(text);
    row.resize(80, ' ');
    return row;
}
std::string box_rule() {
    // 1 + 38 + 1 = 40 columns, which is also why the cursor ends at column 40 after the bottom
    // rule.
    std::string row = " " + std::string(38, '\xC4') + " ";
    row.resize(80, ' ');
    return row;
}

}  // namespace

TEST(Driver, RatesBudgetsAndBlocksOfBothCards) {
    struct Case {
        CardConfig::Model model;
        uint16_t time_constant;
        uint16_t rate;
        uint16_t budget;
        uint16_t dma_count;
    };
    // The card's sample clock is 1000000 / (256 - time constant). For the Pro that is 1000000 / 22
    // = 45454 bytes a second, shared by two channels, so 22727 frames; the mono card gets 1000000
    // / 45 = 22222. A DMA count is one less than the bytes moved: 0x3800 for a stereo half and
    // 0x1C00 for a mono one.
    for (const Case c : {Case{CardConfig::Model::sound_blaster_pro, 234, 22727, 398, 0x37FF},
                         Case{CardConfig::Model::sound_blaster, 211, 22222, 389, 0x1BFF}}) {
        const bool pro = c.model == CardConfig::Model::sound_blaster_pro;
        PlaybackRig rig(busy_tune(), card_machine(c.model));
        for (int start = 0; start < 2; ++start) {  // a tune switch obtains the same again
            rig.driver().start_playback();
            EXPECT_EQ(rig.driver().dsp_time_constant, c.time_constant) << "pro " << pro << ", start " << start;
            EXPECT_EQ(rig.driver().output_rate, c.rate) << "pro " << pro << ", start " << start;
            EXPECT_EQ(rig.mixer().frames_per_render_call, c.budget) << "pro " << pro;
            // The default tempo of 125 gives rate * 5 / 250, so 454 frames on the Pro and 444 on
            // the mono card.
            EXPECT_EQ(rig.sound.sequencer.frames_per_tick, c.rate * 5 / 250);
            EXPECT_EQ(rig.machine.sound_blaster->time_constant(), c.time_constant);
            EXPECT_EQ(rig.machine.dma.base_count(1), c.dma_count);
            // Single transfers from memory to the card on channel 1, with auto-initialise off, so
            // the channel has to be programmed anew for each block.
            EXPECT_EQ(rig.machine.dma.mode(1), 0x49);
            EXPECT_TRUE(rig.machine.sound_blaster->playing());
            EXPECT_TRUE(rig.machine.sound_blaster->speaker_on());
            if (pro) {
                // In mixer register 0Eh, bit 1 selects stereo and bit 5 bypasses the output
                // filter.
                EXPECT_EQ(rig.machine.sound_blaster->mixer_register(0x0E) & 0x22, 0x22);
            }
            EXPECT_EQ(rig.machine.sound_blaster->stereo(), pro);
            rig.driver().stop_playback();
        }
    }
}

TEST(Driver, NoRenderCallsPerSecondMakesOneCallFillAWholeHalf) {
    PlaybackRig rig(busy_tune());
    rig.driver().render_calls_per_second = 0;
    rig.driver().start_playback();
    // Zero calls a second gives no share to work out, so the budget becomes the whole half of 7168
    // frames.
    EXPECT_EQ(rig.mixer().frames_per_render_call, half_frames);
    rig.mixer().render_step();
    EXPECT_EQ(rig.mixer().fill_position, half_frames);
    EXPECT_EQ(rig.mixer().fill_pending, 1);  // an exact fit: the next call closes the half
    rig.mixer().render_step();
    EXPECT_EQ(rig.mixer().fill_pending, 0);
}

TEST(Driver, DmaBufferNeverCrossesA64KiBPage) {
    // A block at 0x1000 puts the buffer at linear 0x10020, where it fits. At 0x1F80 it would begin
    // at 0x1F820, only 0x7E0 bytes below the next page, so it moves up to 0x20820. The DMA
    // controller counts in 16 bits under a fixed page register, so a buffer across the boundary
    // would wrap to the start of its page.
    EXPECT_EQ(place_dma_buffer(0x1000), (platform::FarPtr{0x1000, 0x20}));
    EXPECT_EQ(place_dma_buffer(0x1F80), (platform::FarPtr{0x2080, 0x20}));
    // A page holds 0x1000 paragraphs and 7 shares no factor with that, so the loop tries a block
    // at each paragraph position within a page.
    for (uint32_t s = 0x0100; s < 0x8000; s += 7) {
        const platform::FarPtr at = place_dma_buffer(static_cast<uint16_t>(s));
        const uint32_t start = platform::linear(at.segment, at.offset);
        const uint32_t end = start + 2 * accumulator_offset;  // halves and accumulator
        ASSERT_EQ(start >> 16, (end - 1) >> 16) << "block at paragraph " << s;
        // Moving the buffer must not take it outside the block that was allocated for it, at
        // either end.
        ASSERT_GE(start, s * 16) << s;
        ASSERT_LE(end, s * 16 + dma_block_paragraphs * 16u) << s;
    }

    // Through start_playback: the block where DOS gives it, and one that a
    // filler pushes onto a 64 KiB boundary.
    for (const bool aligned : {false, true}) {
        PlaybackRig rig(busy_tune());
        if (aligned) {
            platform::Registers r;
            r.set_ah(0x48);
            // A request for zero paragraphs still returns a segment, which shows where DOS places
            // the next block; it is freed at once so that the filler lands on the same spot.
            r.bx = 0;
            rig.machine.int21(r);  // learns where the next block goes
            const uint16_t next = r.ax;
            rig.machine.dos.memory().free(next);
            r.set_ah(0x48);
            // The paragraph taken off is for the memory control block that DOS keeps in front of
            // each block. With next at 0x2000 the filler is 0x3FFF paragraphs and ends at 0x5FFE,
            // the control block takes 0x5FFF and the driver's block starts at 0x6000.
            r.bx = static_cast<uint16_t>(0x6000 - next - 1);
            rig.machine.int21(r);
            ASSERT_FALSE(r.carry);
        }
        rig.driver().start_playback();
        const uint16_t block = rig.driver().dma_block_segment;
        if (aligned) {
            EXPECT_EQ(block, 0x6000);
        }
        const platform::FarPtr expected = place_dma_buffer(block);
        EXPECT_EQ(rig.driver().dma_buffer, expected);
        // On a page boundary the buffer stays in its block's first segment; in the other run it
        // has to move up.
        EXPECT_EQ(expected.segment == block, aligned);
        // The first block plays half 0, the buffer's start.
        const uint32_t start = platform::linear(expected.segment, expected.offset);
        // The page register holds the address bits above 16 and the controller itself the low 16,
        // so together they must give the buffer's start.
        EXPECT_EQ(rig.machine.dma.page(1), start >> 16);
        EXPECT_EQ(rig.machine.dma.base_address(1), start & 0xFFFF);
    }
}

TEST(Driver, AllocationFailureShowsItsBoxAndExitsWith2) {
    PlaybackRig rig(busy_tune(), card_machine(CardConfig::Model::sound_blaster_pro, 7, 400));
    // Kept to show later that the allocation comes before the interrupt handler is installed, so a
    // failed start has nothing to undo there.
    const platform::FarPtr vector = rig.machine.vector(0x0F);
    EXPECT_EQ(test_support::exit_code_of([&] { rig.driver().start_playback(); }), 2);
    EXPECT_EQ(rig.machine.vga.mode(), 0x03);
    EXPECT_EQ(rig.text_row(0), box_rule());
    EXPECT_EQ(rig.text_row(1), box_line("Couldn't allocate enough memory"));
    EXPECT_EQ(rig.text_row(2), box_line("for the DMA buffer. Please consult"));
    EXPECT_EQ(rig.text_row(3), box_line("the dox."));
    EXPECT_EQ(rig.text_row(4), box_rule());
    EXPECT_EQ(rig.machine.bios.cursor_row(), 4);  // nothing after the bottom line
    EXPECT_EQ(rig.machine.bios.cursor_column(), 40);
    EXPECT_EQ(rig.machine.vector(0x0F), vector);  // nothing installed
    EXPECT_FALSE(rig.machine.sound_blaster->playing());
}

TEST(Driver, FreeFailureShowsItsBoxAndExitsWith1) {
    PlaybackRig rig(busy_tune());
    const platform::FarPtr vector = rig.machine.vector(0x0F);
    rig.driver().start_playback();
    // With the block already released, the driver's own free in stop_playback is refused by DOS,
    // which leads to the error box.
    ASSERT_EQ(rig.machine.dos.memory().free(rig.driver().dma_block_segment), 0);  // behind the driver's back
    EXPECT_EQ(test_support::exit_code_of([&] { rig.driver().stop_playback(); }), 1);
    EXPECT_EQ(rig.text_row(0), box_rule());
    EXPECT_EQ(rig.text_row(1), box_line("Failed to de-allocate DMA buffer"));
    EXPECT_EQ(rig.text_row(2), box_line("memory."));
    EXPECT_EQ(rig.text_row(3), box_rule());
    // The order matters because the program exits on this error: a vector still pointing at the
    // driver would lead into memory that no longer holds it.
    EXPECT_EQ(rig.machine.vector(0x0F), vector);  // restored before the free
    EXPECT_EQ(rig.machine.pic.master_mask() & 0x80, 0x80);
}

TEST(Driver, WithoutACardEveryEntryReturnsAtOnce) {
    platform::MachineConfig config;
    config.card.reset();
    PlaybackRig rig(busy_tune(), config);
    ASSERT_EQ(rig.sound.card.sb_base_port, 0);
    const auto now = rig.machine.clock.now();
    const uint16_t free_paragraphs = rig.machine.dos.memory().largest_free();
    // The interrupt table is 256 vectors of 4 bytes, read whole so that a change to any one of
    // them shows.
    std::vector<uint8_t> vectors(1024), vectors_after(1024);
    rig.machine.memory.read_block(0, vectors);
    rig.driver().start_playback();
    rig.mixer().render_step();
    rig.driver().stop_playback();
    rig.machine.memory.read_block(0, vectors_after);
    EXPECT_EQ(rig.machine.clock.now(), now);  // not one port access, DOS or BIOS call
    EXPECT_EQ(rig.machine.dos.memory().largest_free(), free_paragraphs);
    EXPECT_EQ(vectors_after, vectors);
    EXPECT_EQ(rig.mixer().fill_pending, 0);
    // An address of zero means the start never got as far as laying out its memory.
    EXPECT_EQ(rig.sound.arena.channel_records_address, 0u);
}

TEST(Driver, InterruptLineVectorMaskAndEndOfInterrupt) {
    struct Case {
        uint8_t irq;
        uint8_t vector;
        uint16_t mask_port;
        uint8_t bit;
        bool masked_at_stop;
    };
    const Case cases[] = {
        {7, 0x0F, 0x21, 0x80, true},
        {5, 0x0D, 0x21, 0x20, true},
        {10, 0x72, 0xA1, 0x04, true},
        {2, 0x0A, 0x21, 0x04, false},  // the cascade input: never masked
    };
    for (const Case& c : cases) {
        PlaybackRig rig(busy_tune(), card_machine(CardConfig::Model::sound_blaster_pro, c.irq));
        const platform::FarPtr original = rig.machine.vector(c.vector);
        for (int start = 0; start < 2; ++start) {  // a tune switch in between
            rig.driver().start_playback();
            // The shell masks the keyboard line once playback runs.
            rig.machine.out8(0x21, static_cast<uint8_t>(rig.machine.in8(0x21) | 0x02));
            EXPECT_NE(rig.machine.vector(c.vector), original) << "irq " << int{c.irq};
            EXPECT_EQ(rig.machine.in8(c.mask_port) & c.bit, 0) << "irq " << int{c.irq};
            // The count is taken before filling, so exactly one block interrupt must arrive by the
            // time until_next_block returns.
            const uint16_t blocks = rig.mixer().blocks_started;
            rig.fill();
            rig.until_next_block();
            EXPECT_EQ(rig.mixer().blocks_started, blocks + 1) << "irq " << int{c.irq};
            EXPECT_EQ(rig.machine.pic.master_in_service(), 0) << "irq " << int{c.irq};
            EXPECT_EQ(rig.machine.pic.slave_in_service(), 0) << "irq " << int{c.irq};
            rig.driver().stop_playback();
            EXPECT_EQ(rig.machine.vector(c.vector), original) << "irq " << int{c.irq};
            EXPECT_EQ((rig.machine.in8(c.mask_port) & c.bit) != 0, c.masked_at_stop) << "irq " << int{c.irq};
            // The keyboard bit was set after the start, so stop may change only its own line's
            // bit; writing back a mask saved at the start would lose it.
            EXPECT_EQ(rig.machine.in8(0x21) & 0x02, 0x02) << "the keyboard bit, irq " << int{c.irq};
            EXPECT_EQ(rig.machine.in8(0x21) & 0x04, 0) << "the cascade, irq " << int{c.irq};
        }
    }
}

TEST(Driver, StopLeavesNothingPlayingAndNoFreedBytePlays) {
    PlaybackRig rig(silent_tune());
    for (int start = 0; start < 2; ++start) {
        // The host keeps collecting bytes over both runs, so each run is measured from where it
        // began.
        const size_t first = rig.host.bytes.size();
        rig.driver().start_playback();
        rig.fill();
        rig.until_next_block();
        rig.fill();
        // A block lasts 7168 / 22727 s, about 315 ms, so 150 ms is near its middle. In high-speed
        // mode the DSP takes no commands until the block ends or it is reset, which makes this the
        // hardest moment to stop.
        rig.machine.idle(platform::milliseconds(150));  // halfway into a high-speed block
        ASSERT_TRUE(rig.machine.sound_blaster->playing());
        const uint32_t block = platform::linear(rig.driver().dma_block_segment, 0);
        rig.driver().stop_playback();
        EXPECT_FALSE(rig.machine.sound_blaster->playing());
        const size_t played = rig.host.bytes.size();
        // If DMA were still running, these bytes would reach the host during the following second
        // and its count would grow.
        rig.machine.memory.fill(block, dma_block_paragraphs * 16u, 0x5A);  // the freed block, reused
        rig.machine.idle(platform::seconds(1));
        EXPECT_EQ(rig.host.bytes.size(), played) << "start " << start;
        // What did play: the silence of half 0, then the tune's own 00h bytes.
        const auto begin = rig.host.bytes.begin() + static_cast<std::ptrdiff_t>(first);
        // More than one half of 0x3800 bytes must have played, otherwise the second block's bytes
        // would not be covered below.
        ASSERT_GT(played - first, 0x3800u);
        // 0x80 is the midpoint of unsigned 8-bit samples and so the silence in half 0 before
        // anything is mixed.
        EXPECT_TRUE(std::all_of(begin, begin + 0x3800, [](uint8_t b) { return b == 0x80; })) << "start " << start;
        EXPECT_TRUE(std::all_of(begin + 0x3800, rig.host.bytes.end(), [](uint8_t b) { return b == 0x00; })) << "start " << start;
    }
}

TEST(Driver, EveryDspWriteWaitGivesUp) {
    PlaybackRig rig(busy_tune());
    rig.driver().start_playback();
    // A reset needs a 1 and then a 0 at this port; without the 0 the DSP stays in reset.
    rig.machine.out8(0x226, 1);  // the DSP held in reset answers busy for ever
    const auto before = rig.machine.clock.now();
    rig.driver().stop_playback();
    const auto took = rig.machine.clock.now() - before;
    EXPECT_GE(took, Driver::dsp_write_limit);
    // The whole stop may take one write limit and less than 1 ms on top.
    EXPECT_LT(took, Driver::dsp_write_limit + platform::milliseconds(1));
    EXPECT_FALSE(rig.machine.sound_blaster->playing());
}

TEST(Driver, ProStereoSwitchIsPutBackAtStop) {
    // 0x02 has one of the two driver bits already set, so clearing both at stop would give 0x00
    // and fail; 0x11 has neither and reads 0x33 during playback. The value found has to be saved
    // and written back.
    for (const uint8_t found : {uint8_t{0x00}, uint8_t{0x02}, uint8_t{0x11}}) {
        PlaybackRig rig(busy_tune());
        rig.machine.out8(0x224, 0x0E);
        rig.machine.out8(0x225, found);
        for (int start = 0; start < 2; ++start) {
            rig.driver().start_playback();
            EXPECT_EQ(rig.machine.sound_blaster->mixer_register(0x0E), found | 0x22);
            rig.driver().stop_playback();
            EXPECT_EQ(rig.machine.sound_blaster->mixer_register(0x0E), found) << "found " << int{found};
        }
    }
}

TEST(Driver, BlockSwitchDuringARenderStepLosesNoHalfAndWritesNoFrameTwice) {
    const auto tune = busy_tune();
    // The stream as it is rendered without interruption.
    PlaybackRig reference(tune);
    reference.driver().start_playback();
    std::vector<uint8_t> stream(2u * 0x3800);
    reference.fill();
    // Half 1 is copied first because it holds the earlier frames: half 0 is playing its silence
    // while the first fill runs.
    reference.machine.memory.read_block(reference.mixer().half_address(1), std::span(stream).first(0x3800));
    reference.until_next_block();
    reference.fill();
    reference.machine.memory.read_block(reference.mixer().half_address(0), std::span(stream).subspan(0x3800));

    PlaybackRig rig(tune);
    rig.driver().start_playback();
    for (int call = 0; call < 3; ++call) rig.mixer().render_step();
    // Three calls of 398 frames make 1194, which stays short of the third tick's end at 3 * 454 =
    // 1362.
    ASSERT_EQ(rig.mixer().fill_position, 3 * 398);
    // The silent block ends with no service point: its interrupt is pending
    // when the next call begins and arrives at its first chance.
    rig.machine.clock.advance(platform::milliseconds(400));
    ASSERT_EQ(rig.mixer().fill_half, 1);
    rig.mixer().render_step();
    EXPECT_EQ(rig.mixer().fill_half, 0);
    EXPECT_EQ(rig.mixer().fill_position, 0);  // the new half starts at its frame 0
    EXPECT_EQ(rig.mixer().fill_pending, 1);
    // The interrupted call rendered its first slice, up to the third tick,
    // into the half it began in, at its place.
    const uint32_t tick = 3u * rig.sound.sequencer.frames_per_tick;
    // The fourth call may reach frame 1592, so without the interrupt it would pass the tick at
    // 1362. Its first slice is therefore the 168 frames from 1194 to 1362.
    ASSERT_LT(tick, 4u * 398);
    std::vector<uint8_t> old_half(2 * tick);
    rig.machine.memory.read_block(rig.mixer().half_address(1), old_half);
    EXPECT_TRUE(std::equal(old_half.begin(), old_half.end(), stream.begin()));
    EXPECT_EQ(rig.machine.memory.read8(rig.mixer().half_address(1) + 2 * tick), 0x80);  // nothing past it
    // The following calls go on with the next frame of the stream.
    rig.fill();
    std::vector<uint8_t> new_half(0x3800);
    rig.machine.memory.read_block(rig.mixer().half_address(0), new_half);
    // Half 0 continues at stream byte 2 * 1362 = 2724, the one after the last byte written to half
    // 1, so no frame is lost or repeated. The stream needs both halves, since this comparison runs
    // to byte 17060.
    EXPECT_TRUE(std::equal(new_half.begin(), new_half.end(), stream.begin() + 2 * tick));
}
