/*
 * Plays short pattern snippets on channel 0 and compares one channel field with a list of expected
 * values, tick by tick from the tick that reads row 1. Each table entry goes through check, which
 * builds the tune, primes a Player, runs out row 0 and then steps and compares. Expected pitches
 * are written as periods and turned into steps, because vibrato and arpeggio change the step while
 * the stored period stays. Nothing is mixed, so positions and frame counts move only when the
 * sequencer writes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player.h"

using namespace melovra;
using namespace melovra::test;

namespace {

enum class Field { period, sounding, volume, level, position, frames };

// At 256 output frames per second a step is the period's rate itself, so
// neighbouring periods give different steps and the sounding period can be
// told from the step.
constexpr uint16_t exact_rate = 256;

// What a channel shows after a tick. `sounding` is the step, which an
// expected period stands for through step_of; `position` counts from the
// sample's start.
int field_of(ChannelRecord& ch, Field f) {
    switch (f) {
    case Field::period: return ch.period();
    case Field::sounding: return ch.step();
    case Field::volume: return ch.volume();
    case Field::level: return ch.level_meter();
    case Field::position: return static_cast<int>(ch.position() - ch.sample_start());
    case Field::frames: return ch.frames_to_boundary();
    }
    return 0;
}

const char* name_of(Field f) {
    switch (f) {
    case Field::period: return "period";
    case Field::sounding: return "sounding period";
    case Field::volume: return "volume";
    case Field::level: return "level meter";
    case Field::position: return "position";
    case Field::frames: return "frames to boundary";
    }
    return "";
}

// With operator+ below, this lets a table spell out a row that changes and append one that holds,
// as in six sliding values followed by rep(422, 6).
std::vector<int> rep(int v, size_t n) { return std::vector<int>(n, v); }
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Channel 0 plays `rows` from row 0 at speed 6; the field is taken after
// every tick from the one that reads row 1 (6 ticks a row).
struct Case {
    const char* name;
    std::vector<Cell> rows;
    Field field;
    std::vector<int> per_tick;
};

// The lists in per_tick may run past row 1: twelve values cover rows 1 and 2. A failed ASSERT
// leaves this function but not the caller's loop, so the remaining cases still run.
void check(const Case& c) {
    TuneSpec tune = basic_tune();
    for (size_t r = 0; r < c.rows.size(); ++r) tune.patterns[0].at(static_cast<uint16_t>(r), 0) = c.rows[r];
    Player p(tune, exact_rate);
    // Priming has already run the first tick, so four more finish row 0 and the next call reads
    // row 1. Any other count would shift every expected list.
    p.tick(4);
    // The record is a view on machine memory, so taking it once before the loop still shows the
    // values of the latest tick.
    ChannelRecord ch = p.channel(0);
    for (size_t i = 0; i < c.per_tick.size(); ++i) {
        p.tick();
        const int expected = c.field == Field::sounding ? step_of(static_cast<uint16_t>(c.per_tick[i]), exact_rate) : c.per_tick[i];
        ASSERT_EQ(field_of(ch, c.field), expected)
            << c.name << ": " << name_of(c.field) << " at tick " << i << " of row 1"
            << (c.field == Field::sounding ? " (step of period " + std::to_string(c.per_tick[i]) + ")" : "");
    }
}

}  // namespace

// A slide also acts in the tick that reads its row, so 64 with -1 shows 63 first and six steps are
// made at speed 6. The parameter is a signed byte and the result is held to 0..64: 0x80 is -128,
// and 64 - 128 ends at 0. The level meter drops by 1 in the same tick that sets it, which is why
// 'C' 100 shows 63 there and not 64.
TEST(Effects, VolumeSetAndSlide) {
    const Case cases[] = {
        {"'L' -1 lowers by 6 in a row of speed 6", {note(428, 1), fx('L', 0xFF)}, Field::volume, {63, 62, 61, 60, 59, 58}},
        {"'L' -1 stops at 0", {note(428, 1, 'C', 3), fx('L', 0xFF)}, Field::volume, {2, 1, 0, 0, 0, 0}},
        {"'L' 0x7F at 64 stays 64", {note(428, 1), fx('L', 0x7F)}, Field::volume, rep(64, 6)},
        {"'L' -128 from 64 gives 0", {note(428, 1), fx('L', 0x80)}, Field::volume, rep(0, 6)},
        {"'L' +2 from the sample's 40", {note(428, 2), fx('L', 2)}, Field::volume, {42, 44, 46, 48, 50, 52}},
        {"'L' leaves the level meter falling", {note(428, 1), fx('L', 0xFF)}, Field::level, {58, 57, 56, 55, 54, 53}},
        {"'C' 100 sets volume 64", {note(428, 2), fx('C', 100)}, Field::volume, rep(64, 6)},
        {"'C' 100 sets the level meter 64", {note(428, 2), fx('C', 100)}, Field::level, {63, 62, 61, 60, 59, 58}},
        {"'C' 0", {note(428, 1), fx('C', 0)}, Field::volume, rep(0, 6)},
        {"'C' in a note's cell replaces the sample's volume", {Cell{}, note(428, 1, 'C', 20)}, Field::volume, rep(20, 6)},
        {"'C' lasts beyond its row", {note(428, 1), fx('C', 20), Cell{}}, Field::volume, rep(20, 12)},
    };
    for (const Case& c : cases) check(c);
}

// Slides move the stored period in every tick of the row, the reading tick included, and clamp
// after the addition: 808 + 30 = 838, then 868 becomes 856. The limits hold for the result and not
// for the start, so a finetuned note at 907 drops to 856 on the first tick of a downward slide.
TEST(Effects, PitchSlides) {
    const Case cases[] = {
        {"'U' 1 lowers the period by 1 a tick", {note(428, 1), fx('U', 1)}, Field::period, {427, 426, 425, 424, 423, 422}},
        {"'U' 1 sounds the new period", {note(428, 1), fx('U', 1)}, Field::sounding, {427, 426, 425, 424, 423, 422}},
        {"'U' stops at 113", {note(120, 1), fx('U', 3)}, Field::period, {117, 114, 113, 113, 113, 113}},
        {"'U' 255 from 200", {note(200, 1), fx('U', 255)}, Field::period, rep(113, 6)},
        {"'U' in a note's cell slides from the new note", {note(856, 1), note(428, 1, 'U', 2)}, Field::period, {426, 424, 422, 420, 418, 416}},
        {"'D' 30 stops at 856", {note(808, 1), fx('D', 30)}, Field::period, {838, 856, 856, 856, 856, 856}},
        {"'D' above 856 (finetune 8) jumps to 856", {note(856, 2), fx('D', 1)}, Field::period, rep(856, 6)},
        {"'D' on a channel without a note slides from 0", {Cell{}, fx('D', 5)}, Field::period, {5, 10, 15, 20, 25, 30}},
        {"a slide's period lasts beyond its row", {note(428, 1), fx('U', 1), Cell{}}, Field::sounding, std::vector<int>{427, 426, 425, 424, 423, 422} + rep(422, 6)},
    };
    for (const Case& c : cases) check(c);
}

// The high digit of the parameter is the speed, the low digit the depth, and a zero digit keeps
// the earlier value. The phase is used first and advanced afterwards, in a cycle of 64: speed 0xB
// gives phases 0, 11, 22, 33, 44, 55, then 66, which wraps to 2 and sounds 429 at the start of the
// next row. At speed 8 a row ends at phase 48, the lowest point, so the next row starts at 421
// unless 'B' 4 has put the phase back to 0.
TEST(Effects, Vibrato) {
    const Case cases[] = {
        {"'V' 0xB4 on 428 swings 7 up and down", {note(428, 1), fx('V', 0xB4)}, Field::sounding, {428, 435, 434, 428, 421, 422}},
        {"'V' leaves the period", {note(428, 1), fx('V', 0xB4)}, Field::period, rep(428, 6)},
        {"'V' 0 goes on with the last speed and depth", {note(428, 1), fx('V', 0xB4), fx('V', 0)}, Field::sounding,
         {428, 435, 434, 428, 421, 422, 429, 435, 433, 426, 421, 423}},
        {"'V' 0x04 keeps the speed, takes the depth", {note(428, 1), fx('V', 0xB1), fx('V', 0x04)}, Field::sounding,
         std::vector<int>{428, 429, 429, 428, 427, 427} + std::vector<int>{429, 435, 433, 426, 421, 423}},
        {"the vibrato's change lasts one tick", {note(428, 1), fx('V', 0xB4), Cell{}}, Field::sounding,
         std::vector<int>{428, 435, 434, 428, 421, 422} + rep(428, 6)},
        {"'B' 1: ramp", {note(428, 1, 'B', 1), fx('V', 0x84)}, Field::sounding, {428, 430, 432, 434, 421, 423}},
        {"'B' 1 then 'B' 2 leave waveform 3, a square", {note(428, 1, 'B', 1), fx('B', 2), fx('V', 0x14)}, Field::sounding,
         rep(428, 6) + rep(435, 6)},
        {"'B' 4 restarts the phase at every row", {note(428, 1, 'B', 4), fx('V', 0x84), fx('V', 0)}, Field::sounding,
         std::vector<int>{428, 433, 435, 433, 428, 423} + std::vector<int>{428, 433, 435, 433, 428, 423}},
        {"without 'B' 4 the phase runs on", {note(428, 1), fx('V', 0x84), fx('V', 0)}, Field::sounding,
         std::vector<int>{428, 433, 435, 433, 428, 423} + std::vector<int>{421, 423, 428, 433, 435, 433}},
    };
    for (const Case& c : cases) check(c);
}

// The digits are added to the note index, and the low digit sounds before the high one. Period 428
// is index 12, so 0x47 plays 12, then 12 + 7 = 19 (285), then 12 + 4 = 16 (339). Index 32 (135)
// plus 15 or 5 would leave the 36-entry row and is held at 35 (113).
TEST(Effects, Arpeggio) {
    const Case cases[] = {
        {"'G' 0x47 on 428", {note(428, 1), fx('G', 0x47)}, Field::sounding, {428, 285, 339, 428, 285, 339}},
        {"'G' leaves the period", {note(428, 1), fx('G', 0x47)}, Field::period, rep(428, 6)},
        {"'G' in a note's cell", {Cell{}, note(428, 1, 'G', 0x47)}, Field::sounding, {428, 285, 339, 428, 285, 339}},
        {"'G' in the finetune's row", {note(856, 2), fx('G', 0x0C)}, Field::sounding, {907, 453, 907, 907, 453, 907}},
        {"'G' past entry 35 plays the row's highest note", {note(135, 1), fx('G', 0x5F)}, Field::sounding, {135, 113, 113, 135, 113, 113}},
        {"'G' below the row's highest note keeps the step", {note(107, 1), fx('G', 0x37)}, Field::sounding, rep(107, 6)},
    };
    for (const Case& c : cases) check(c);
}

// The parameter counts blocks of 1000 bytes from the sample's start. 'S' 2 in the 4000-byte sample
// leaves 2000 bytes, and 2000 * 256 / 8374 is 61 frames; 'S' 5 points beyond the end and leaves 0.
TEST(Effects, SampleOffsetAndNonEffects) {
    const Case cases[] = {
        {"'S' 2 in a note's cell: 2000 bytes after the start", {Cell{}, note(428, 1, 'S', 2)}, Field::position, rep(2000, 6)},
        {"'S' 2 counts frames from there", {Cell{}, note(428, 1, 'S', 2)}, Field::frames, rep(2000 * 256 / step_of(428, exact_rate), 6)},
        {"'S' without a note moves the sample on", {note(428, 1), fx('S', 1)}, Field::position, rep(1000, 6)},
        {"'S' past the sample's end halts it at once", {Cell{}, note(428, 1, 'S', 5)}, Field::frames, rep(0, 6)},
        {"an unknown letter does nothing", {note(428, 1), fx('Z', 0x47)}, Field::sounding, rep(428, 6)},
        {"effect 0 with a parameter does nothing", {note(428, 1), fx(0, 0xFF)}, Field::volume, rep(64, 6)},
        {"'A' 125 leaves pitch and volume", {note(428, 1), fx('A', 125)}, Field::sounding, rep(428, 6)},
    };
    for (const Case& c : cases) check(c);
}

// A 'D' on a channel that never had a note leaves a tiny period; a vibrato
// below it wraps to a period so long that the step would be 0, and
// compute_boundary would divide by it.
TEST(Effects, VibratoBelowATinyPeriodNeverStopsTheStep) {
    TuneSpec tune = basic_tune();
    // At 3 a tick the period is just 15 when row 1 is read. Depth 15 swings by more than that, so
    // the lower half of the wave goes below 0 and wraps to a 16-bit period near 65535.
    tune.patterns[0].at(0, 0) = fx('D', 3);
    tune.patterns[0].at(1, 0) = fx('V', 0xFF);
    Player p(tune);
    ChannelRecord ch = p.channel(0);
    bool wrapped = false;
    for (int i = 0; i < 12; ++i) {
        p.tick();
        EXPECT_GE(ch.step(), 1) << "tick " << i;
        wrapped = wrapped || ch.step() == 1;
    }
    // Without this the test could pass on a vibrato that never went below 0 and so never reached
    // the lower limit of the step.
    EXPECT_TRUE(wrapped);
}
