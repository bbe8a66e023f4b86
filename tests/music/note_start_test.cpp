/*
 * Covers what happens when a cell starts a note: which sample fields reach the channel, how the
 * cell's period is matched to the pitch table, and how a period becomes a step. Most checks read
 * the state straight after construction, because priming a Player already reads row 0 and runs its
 * tick. Cells that carry only a period or only a sample number are placed in row 1, where the
 * effect on a sounding channel shows.
 */
#include <gtest/gtest.h>

#include "player.h"

using namespace melovra;
using namespace melovra::test;

namespace {

// Reads the record back from the loaded image, so its bounds are the addresses the channel should
// hold and not offsets within the TuneSpec.
SampleRecord sample_of(Player& p, uint8_t n) { return TuneView(p.machine.memory, arena_base).sample(n); }

}  // namespace

TEST(NoteStart, TakesTheSampleBoundsVolumeAndFinetuneRow) {
    TuneSpec tune = basic_tune();
    tune.patterns[0].at(0, 1) = note(856, 2);  // sample 2: finetune 8, volume 40, loops
    Player p(tune);
    const SampleRecord s = sample_of(p, 2);
    ChannelRecord ch = p.channel(1);
    EXPECT_EQ(ch.period(), 907);  // row 8, index 0
    EXPECT_EQ(ch.note_index(), 0);
    EXPECT_EQ(ch.finetune(), 8);
    EXPECT_EQ(ch.sample_number(), 2);
    EXPECT_EQ(ch.sample_start(), s.start);
    EXPECT_EQ(ch.position(), s.start);
    EXPECT_EQ(ch.sample_end(), s.end);
    EXPECT_EQ(ch.loop_start(), s.loop_start);
    EXPECT_EQ(ch.loop_end(), s.loop_end);
    EXPECT_EQ(ch.volume(), 40);
    EXPECT_EQ(ch.level_meter(), 39);  // the start tick lowered it once
    EXPECT_EQ(ch.step(), 0x2D);
    // The count runs to the loop end because this sample loops; the boundary target is then the
    // loop start, where playback continues.
    EXPECT_EQ(ch.frames_to_boundary(), static_cast<int32_t>((s.loop_end - s.start) * 256 / 0x2D));
    EXPECT_EQ(ch.boundary_target(), s.loop_start);
}

TEST(NoteStart, MatchesTheCellPeriodToTheTable) {
    struct Case {
        uint16_t cell;
        uint8_t finetune;
        uint16_t period, index;
    };
    // Row 0 of the table gives the index, and the same index in the finetune's row gives the
    // period. A cell of 679 matches 678 at index 4, and with finetune 8 index 4 plays 720. A
    // period below 113 skips the lookup, so finetune does not touch it and the index is 36.
    const Case cases[] = {
        {856, 0, 856, 0}, {428, 0, 428, 12}, {113, 0, 113, 35},
        // one above an entry plays that entry
        {679, 0, 678, 4}, {763, 0, 762, 2}, {571, 0, 570, 7}, {509, 0, 508, 9},
        {340, 0, 339, 16}, {286, 0, 285, 19}, {227, 0, 226, 23}, {191, 0, 190, 26},
        // above the lowest note
        {857, 0, 856, 0}, {900, 0, 856, 0}, {0xFFFF, 0, 856, 0},
        // the search runs in row 0, the period comes from the finetune's row
        {856, 8, 907, 0}, {428, 1, 425, 12}, {113, 15, 114, 35}, {679, 8, 720, 4},
        // a finetune byte above 15 uses its low four bits
        {856, 0x18, 907, 0},
        // below the highest note: played as written, no note index
        {107, 0, 107, 36}, {112, 0, 112, 36}, {107, 8, 107, 36}, {1, 0, 1, 36},
    };
    for (const Case& c : cases) {
        TuneSpec tune = basic_tune();
        tune.samples[0]->finetune = c.finetune;
        tune.patterns[0].at(0, 0) = note(c.cell, 1);
        Player p(tune);
        ChannelRecord ch = p.channel(0);
        EXPECT_EQ(ch.period(), c.period) << "cell period " << c.cell << " finetune " << int{c.finetune};
        EXPECT_EQ(ch.note_index(), c.index) << "cell period " << c.cell << " finetune " << int{c.finetune};
        EXPECT_EQ(ch.step(), step_of(c.period)) << "cell period " << c.cell;
    }
}

TEST(NoteStart, PeriodToStepAtBothCardRates) {
    struct Case {
        uint16_t period, rate, step;
    };
    const Case cases[] = {
        {856, sb_rate, 0x30}, {428, sb_rate, 0x60}, {214, sb_rate, 0xC0}, {113, sb_rate, 0x16D},
        {856, pro_rate, 0x2F}, {428, pro_rate, 0x5E}, {113, pro_rate, 0x165},
        {54, sb_rate, 9},       // only the rate's low 16 bits count: 66371 & 0xFFFF = 835
        {65535, sb_rate, 1},    // the rate (54) would give step 0: never below 1
        {65535, pro_rate, 1},
    };
    for (const Case& c : cases) {
        TuneSpec tune = basic_tune();
        tune.patterns[0].at(0, 0) = note(428, 1);
        Player p(tune, c.rate);
        ChannelRecord ch = p.channel(0);
        ch.set_position(ch.position() + 100);
        // A leftover fraction shows that it is cleared before the frames are counted. At step
        // 0x60, 3900 * 256 / 96 is exactly 10400; with 0x55 still subtracted it would be 10399.
        ch.set_position_fraction(0x55);
        p.seq().period_to_step(0, c.period);
        EXPECT_EQ(ch.step(), c.step) << "period " << c.period << " rate " << c.rate;
        EXPECT_EQ(ch.position_fraction(), 0);
        EXPECT_EQ(ch.frames_to_boundary(), static_cast<int32_t>((4000 - 100) * 256 / c.step)) << "period " << c.period;
    }
}

TEST(NoteStart, CellWithoutSampleKeepsTheChannelSounding) {
    TuneSpec tune = basic_tune();
    tune.patterns[0].at(0, 0) = note(428, 1);
    tune.patterns[0].at(1, 0) = note(200, 0);  // its period is ignored
    Player p(tune);
    p.tick(4);
    ChannelRecord ch = p.channel(0);
    // Taken just before row 1, since a restarted note would set the meter back to 64 and show 63
    // after the tick, not one less than this.
    const uint8_t level = ch.level_meter();
    p.tick();  // reads row 1
    EXPECT_EQ(ch.note_index(), no_note);
    EXPECT_EQ(ch.period(), 428);
    EXPECT_EQ(ch.step(), step_of(428));
    EXPECT_EQ(ch.sample_number(), 1);
    EXPECT_EQ(ch.level_meter(), level - 1);
}

TEST(NoteStart, SampleWithoutPeriodRestartsAtTheCurrentPitch) {
    TuneSpec tune = basic_tune();
    tune.patterns[0].at(0, 0) = note(428, 1);
    tune.patterns[0].at(1, 0) = note(0, 2);
    tune.patterns[0].at(0, 1) = note(0, 2);  // a channel that never had a period
    Player p(tune);
    ChannelRecord fresh = p.channel(1);
    // With no period there is no pitch to derive a step from. Step 0 is allowed here, as
    // compute_boundary then stores 0 frames without dividing.
    EXPECT_EQ(fresh.step(), 0);
    EXPECT_EQ(fresh.period(), 0);
    EXPECT_EQ(fresh.sample_number(), 2);

    // Five ticks after priming, the last of which reads row 1 and restarts the channel with sample
    // 2.
    p.tick(5);
    ChannelRecord ch = p.channel(0);
    const SampleRecord s = sample_of(p, 2);
    EXPECT_EQ(ch.position(), s.start);
    EXPECT_EQ(ch.sample_end(), s.end);
    EXPECT_EQ(ch.period(), 428);  // not sample 2's finetune row: no period, no new pitch
    EXPECT_EQ(ch.note_index(), 12);
    // Sample 2 has finetune 8, but the channel keeps the row its current pitch came from, so that
    // period, index and finetune still belong together.
    EXPECT_EQ(ch.finetune(), 0);
    EXPECT_EQ(ch.volume(), 40);
    EXPECT_EQ(ch.step(), step_of(428));
}

TEST(NoteStart, EmptyFirstCellLeavesARecordOfZeroesButTheNoNoteIndex) {
    Player p(basic_tune());
    std::vector<uint8_t> record(channel_record_size);
    // The raw bytes are compared, so a stray write to any field shows, even one no other test
    // reads. It also shows that the level meter stays at 0 when a tick lowers it.
    p.machine.memory.read_block(p.channel(2).address(), record);
    std::vector<uint8_t> expected(channel_record_size, 0);
    expected[channel_field::note_index] = no_note;
    EXPECT_EQ(record, expected);
}

TEST(NoteStart, SampleVolumeAbove64PlaysAs64) {
    TuneSpec tune = basic_tune();
    tune.samples[0]->volume = 100;
    tune.patterns[0].at(0, 0) = note(428, 1);
    Player p(tune);
    EXPECT_EQ(p.channel(0).volume(), 64);
    EXPECT_EQ(p.channel(0).level_meter(), 63);
}
