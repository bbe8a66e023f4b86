/*
 * Checks the mixer's arithmetic, sample boundaries, slicing and memory limits by running it on
 * channel records written by hand. Two routes are used: render opens half 0, runs one render_step
 * and returns the finished output bytes, while direct calls to mix_channel leave the 16-bit
 * accumulator words readable before they are shifted down to bytes. Channel state is read back
 * through the same record objects after mixing, so these must act as views of the records in
 * machine memory. A slow frame-by-frame model supplies the expected results for random channels,
 * and later tests cover tick slices, the end of a half and extreme records.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mixer_rig.h"

using namespace melovra;
using melovra::test::MixerRig;

namespace {

// Expected table entry for one sample byte. Flipping the top bit turns the signed byte into an
// unsigned one, and 64 is full volume because of the shift by 6: stored 00h at volume 32 gives 80h
// × 32 >> 6 = 40h. Above volume 64 the result can exceed a byte, and the cast keeps its low eight
// bits.
uint8_t scaled(uint8_t stored, uint8_t volume) { return static_cast<uint8_t>(((stored ^ 0x80) * volume) >> 6); }

}  // namespace

TEST(VolumeTable, ScalesTheUnsignedValueTowardsZero) {
    MixerRig rig(4, 0);
    // The table holds one row of 256 bytes per volume, indexed by the stored byte before its sign
    // flip.
    const auto at = [&](uint8_t v, uint8_t b) { return rig.machine.memory.read8(rig.sound.arena.volume_table_address + v * 256u + b); };
    EXPECT_EQ(at(32, 0x00), 0x40);
    // FFh × 32 / 64 is 127.5, so this entry pins the rounding: the half is dropped.
    EXPECT_EQ(at(32, 0x7F), 0x7F);
    EXPECT_EQ(at(32, 0x80), 0x00);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(at(0, static_cast<uint8_t>(b)), 0);
        EXPECT_EQ(at(64, static_cast<uint8_t>(b)), b ^ 0x80);
    }
}

// The shift has to bring a sum of n full-scale bytes back into one byte. For three channels 3 ×
// FFh = 765, which a shift of 1 would leave at 382, while a shift of 2 gives 191.
TEST(MixShift, IsTheSmallestPowerOfTwoHoldingTheChannelsOfASide) {
    const uint8_t expected[33] = {0, 0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                  5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    for (uint16_t n = 0; n <= 32; ++n) EXPECT_EQ(mix_shift_for(n), expected[n]) << n << " channels";
    struct Case { uint16_t channels; uint8_t stereo_shift; uint8_t shift; };
    // In stereo the shift follows half the channel count, so 8 channels on a stereo card need the
    // shift of 4 channels, which is 2.
    for (const Case c : {Case{4, 0, 2}, Case{8, 0, 3}, Case{4, 1, 1}, Case{8, 1, 2}}) {
        MixerRig rig(c.channels, c.stereo_shift);
        EXPECT_EQ(rig.sound.mixer.mix_shift, c.shift) << c.channels << " channels, stereo shift " << int{c.stereo_shift};
        EXPECT_EQ(rig.sound.mixer.accumulator_stride, 1u << c.stereo_shift);
    }
}

TEST(Mixer, HaltedChannelsGiveTheDocumentedLevels) {
    struct Case {
        uint16_t channels;
        uint8_t stereo_shift;
        uint8_t volume;
        uint8_t stored;
        uint8_t out;
    };
    const Case cases[] = {
        {4, 0, 0, 0x00, 0x00},   // volume 0 is 00h, not the midpoint
        {4, 1, 0, 0x7F, 0x00},
        {4, 0, 64, 0x00, 0x80},  // a zero sample at full volume: the midpoint...
        {4, 1, 64, 0x00, 0x80},  // ...when the channels per side are a power of two
        {8, 0, 64, 0x00, 0x80},
        {8, 1, 64, 0x00, 0x80},
        {3, 0, 64, 0x00, 0x60},  // 3 × 80h >> 2
        {1, 0, 64, 0x7F, 0xFF},
        {2, 1, 32, 0x00, 0x40},
    };
    for (const Case& c : cases) {
        MixerRig rig(c.channels, c.stereo_shift);
        rig.samples(0x100, {c.stored});
        // A step of 0 holds the channel on one byte, and play then counts no boundary. With all
        // channels on the same byte, a single expected value covers both sides of the output.
        for (uint16_t ch = 0; ch < c.channels; ++ch) rig.play(ch, 0x100, 0, c.volume, 0x100);
        const auto out = rig.render(64);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], c.out) << c.channels << " channels, stereo shift " << int{c.stereo_shift} << ", volume "
                                     << int{c.volume} << ", byte " << int{c.stored} << ", output byte " << i;
        }
    }
}

// Three channels in stereo make one whole pair, which gives one channel per side and a mix shift
// of 0. Channel 2 holds 30h, worth B0h after the sign flip, so adding it to either side would
// change the expected bytes.
TEST(Mixer, StereoMixesChannelPairsAndAnOddLastChannelIsNotHeard) {
    MixerRig rig(3, 1);
    rig.samples(0x100, {0x10, 0x20, 0x30});
    rig.play(0, 0x100, 0, 64, 0x100);
    rig.play(1, 0x101, 0, 64, 0x101);
    rig.play(2, 0x102, 0, 64, 0x102);
    const auto out = rig.render(8);
    for (size_t f = 0; f < 8; ++f) {
        EXPECT_EQ(out[2 * f], 0x90);      // channel 0 on the first byte, shift 0
        EXPECT_EQ(out[2 * f + 1], 0xA0);  // channel 1 on the second
    }
}

TEST(Mixer, NonLoopingSampleHaltsAtItsEndOnTheByteThere) {
    MixerRig rig(1, 0);
    std::vector<uint8_t> data(11);
    for (uint8_t i = 0; i < 11; ++i) data[i] = static_cast<uint8_t>(0x11 * i);
    rig.samples(0x100, data);  // 10 sample bytes, then the byte at sample_end
    ChannelRecord ch = rig.play(0, 0x100, 0x150, 64, 0x10A);
    // Ten bytes are A00h in 8-bit fixed point, and a step of 150h fits seven times with 208 left
    // over. The remainder is too short for another full step, so the boundary is taken after frame
    // 6.
    ASSERT_EQ(ch.frames_to_boundary(), 7);  // 2560 / 336
    const auto out = rig.render(20);
    uint32_t travel = 0;
    for (int f = 0; f < 7; ++f) {
        // The whole parts run 1, 2, 3, 5, 6, 7, 9: the fraction carries from frame to frame, so a
        // byte is skipped now and then.
        travel += 0x150;  // the read follows the advance
        EXPECT_EQ(out[f], data[travel >> 8] ^ 0x80) << "frame " << f;
    }
    for (int f = 7; f < 20; ++f) EXPECT_EQ(out[f], data[10] ^ 0x80) << "frame " << f;
    EXPECT_EQ(ch.position(), 0x10Au);
    EXPECT_EQ(ch.step(), 0);
    // Reaching the end also drops the note that play had set to 5, so both the step and the note
    // show that the channel has stopped.
    EXPECT_EQ(ch.note_index(), no_note);
    EXPECT_EQ(ch.position_fraction(), 0x30);  // 7 × 150h = 930h: kept, not cleared
}

TEST(Mixer, LoopWrapsInsideASliceAndAPositionPastTheLoopEndPlaysToTheSampleEnd) {
    MixerRig rig(2, 0);
    std::vector<uint8_t> data(0x21);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(4 * i);
    rig.samples(0x200, data);
    ChannelRecord looped = rig.play(0, 0x200, 0x100, 64, 0x220, 0x200, 0x210);
    ChannelRecord past = rig.play(1, 0x215, 0x100, 64, 0x220, 0x200, 0x210);
    rig.sound.mixer.clear_mix_accumulator(40);
    // Calling mix_channel directly keeps the two channels apart, where render would add them
    // together. Forty words take 80 bytes, so the second area at +100h does not overlap the first.
    rig.sound.mixer.mix_channel(looped, rig.sound.mixer.accumulator_address(), 1, 40);
    rig.sound.mixer.mix_channel(past, rig.sound.mixer.accumulator_address() + 0x100, 1, 40);
    const auto word = [&](uint32_t at, int f) { return rig.machine.memory.read16(rig.sound.mixer.accumulator_address() + at + 2u * f); };
    for (int f = 0; f < 40; ++f) {
        // 16 frames to the loop end, the boundary byte itself read last, then
        // back to the loop start with the overshoot dropped.
        EXPECT_EQ(word(0, f), data[f % 16 + 1] ^ 0x80) << "frame " << f;
        // Position 215h already lies beyond the loop end at 210h, so the bound is the sample end
        // at 220h. Frame 10 reads that byte, and the halted channel repeats it from then on.
        EXPECT_EQ(word(0x100, f), data[std::min(0x16 + f, 0x20)] ^ 0x80) << "frame " << f;
    }
    // Forty frames are two full passes of 16 and 8 more, which leaves the looped channel 8 bytes
    // into its loop.
    EXPECT_EQ(looped.position(), 0x208u);
    EXPECT_EQ(looped.step(), 0x100);
    EXPECT_EQ(past.position(), 0x220u);
    EXPECT_EQ(past.step(), 0);
}

TEST(Mixer, LoopShorterThanOneStepStillFillsTheHalf) {
    MixerRig rig(1, 0);
    rig.samples(0x300, {0x20, 0x55});
    // A 1-byte loop at period 113 on the mono card: step 16Dh, 1.4 bytes a frame.
    ChannelRecord ch = rig.play(0, 0x300, 0x16D, 64, 0x301, 0x300, 0x301);
    // The distance to the loop end is 256 and the step 365, so the boundary count is 0 even
    // straight after a wrap. A mixer that only wrapped and recounted would never produce a frame
    // here.
    const auto out = rig.render(half_frames);
    EXPECT_EQ(rig.sound.mixer.fill_position, half_frames);
    for (size_t f = 0; f < out.size(); ++f) ASSERT_EQ(out[f], 0xA0) << "frame " << f;
    EXPECT_EQ(ch.position(), 0x300u);
    EXPECT_EQ(ch.step(), 0x16D);

    // A 2-byte loop at 2.5 bytes a frame wraps inside the loop at every frame.
    ChannelRecord two = rig.play(0, 0x300, 0x280, 64, 0x302, 0x300, 0x302);
    rig.machine.memory.write8(arena_base + 0x302, 0x77);  // outside the loop: never read
    const auto walk = rig.render(8);
    const uint8_t lo = 0x20 ^ 0x80, hi = 0x55 ^ 0x80;
    // Unlike a normal wrap, the overshoot is kept modulo the loop length. The offsets run 2.5 →
    // 0.5, 3.0 → 1.0, 3.5 → 1.5 and 4.0 → 0, which reads lo, hi, hi, lo and then repeats.
    EXPECT_EQ(walk, (std::vector<uint8_t>{lo, hi, hi, lo, lo, hi, hi, lo}));
    EXPECT_EQ(two.step(), 0x280);
}

TEST(Mixer, WildSampleOffsetsReadOpenBusAndNothingOutsideMemory) {
    MixerRig rig(1, 0);
    // Runs off the end of memory after 100 bytes: zeros, then open bus FFh.
    const uint32_t near_end = platform::Memory::size - arena_base - 100;
    // Starting one byte early makes frame 0 read near_end itself, since the read follows the
    // advance. Frames 0 to 99 then cover the last 100 bytes of memory.
    rig.play(0, near_end - 1, 0x100, 64, 0x7FFFFFF0);
    auto out = rig.render(400);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[99], 0x80);  // the last byte of memory
    EXPECT_EQ(out[100], 0x7F);
    EXPECT_EQ(out[399], 0x7F);

    // Wholly outside, and an offset whose address wraps past 4 GiB.
    for (const uint32_t position : {0x00F00000u, 0xFFFFFF00u, 0x7FFFFF00u}) {
        rig.play(0, position, 0x7F00, 64, 0xFFFFFFF0);
        out = rig.render(half_frames);
        EXPECT_EQ(out.size(), half_frames);
    }
    // A halted channel resting far outside reads open bus too.
    rig.play(0, 0x0FFFFFFF, 0, 64, 0x0FFFFFFF);
    EXPECT_EQ(rig.render(4), (std::vector<uint8_t>(4, 0x7F)));
}

namespace {

// The mixing rules written out frame by frame, as a reference for the fast
// path: read after the advance, boundary counted by compute_boundary.
struct Reference {
    uint16_t step;
    uint32_t position;
    uint8_t fraction;
    uint8_t volume;
    uint32_t sample_end, loop_start, loop_end;
    // Whole steps that still fit before the bound. At 0 the next action is the boundary, not
    // another advance.
    int32_t to_boundary = 0;
    // Where the position lands at the boundary. It also tells the two cases apart: equal to
    // sample_end means halt, otherwise it is the loop start.
    uint32_t target = 0;

    // Picks the loop end as the bound only when the loop is not empty and the position is still
    // before it, compared as signed values. The step must not be 0, because the distance is
    // divided by it.
    void count_boundary() {
        uint32_t bound = sample_end;
        target = sample_end;
        if (loop_start != loop_end && static_cast<int32_t>(position) < static_cast<int32_t>(loop_end)) {
            bound = loop_end;
            target = loop_start;
        }
        const auto distance = static_cast<int32_t>((bound << 8) - ((position << 8) + fraction));
        to_boundary = distance <= 0 ? 0 : distance / step;
    }

    // A halt keeps the fraction, while a loop clears it and so discards the overshoot. Produces no
    // output frame itself, so mix makes progress only if the new count is above 0, which requires
    // a loop at least one step long.
    void reach_boundary() {
        position = target;
        if (target == sample_end) {
            step = 0;
        } else {
            fraction = 0;
            count_boundary();
        }
    }

    std::vector<uint16_t> mix(const platform::Memory& memory, uint32_t frames) {
        std::vector<uint16_t> out;
        while (out.size() < frames) {
            if (step == 0) {
                out.push_back(scaled(memory.read8(arena_base + position), volume));
            } else if (to_boundary > 0) {
                // Position and fraction form one 24.8 number, so the carry out of the fraction
                // moves the position by itself.
                const uint32_t fixed = ((position << 8) | fraction) + step;
                position = fixed >> 8;
                fraction = static_cast<uint8_t>(fixed);
                out.push_back(scaled(memory.read8(arena_base + position), volume));
                --to_boundary;
            } else {
                reach_boundary();
            }
        }
        // A boundary met on the slice's last frame is still taken.
        if (step != 0 && to_boundary <= 0) reach_boundary();
        return out;
    }
};

}  // namespace

TEST(Mixer, FastPathMatchesTheFrameByFrameRules) {
    MixerRig rig(1, 0);
    // The fixed seed makes a failing round number reproducible.
    std::mt19937 random(1234);
    std::vector<uint8_t> data(0x10000);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    rig.samples(0x1000, data);
    Mixer& mixer = rig.sound.mixer;
    for (int round = 0; round < 300; ++round) {
        const auto start = static_cast<uint32_t>(0x1000 + random() % 0x8000);
        // The shortest possible loop is 1024 - 127 - 511 = 386 bytes and the largest step is 32
        // bytes, so the reference cannot get stuck at a boundary. The highest sample end, D3FEh,
        // also stays inside the random data, which ends at 10FFFh.
        const auto length = static_cast<uint32_t>(0x400 + random() % 0x4000);  // loops stay longer than a step
        const bool loops = random() % 2;
        // Equal loop bounds mean no loop, so 0 and 0 select the play-to-end case.
        const auto loop_start = static_cast<uint32_t>(loops ? start + random() % (length / 2) : 0);
        const auto loop_end = static_cast<uint32_t>(loops ? start + length - random() % 0x80 : 0);
        const auto step = static_cast<uint16_t>(1 + random() % 0x2000);
        const auto volume = static_cast<uint8_t>(random() % 65);
        const auto frames = static_cast<uint16_t>(1 + random() % half_frames);
        const auto stride = static_cast<uint16_t>(1 + random() % 2);

        ChannelRecord ch = rig.play(0, start, step, volume, start + length, loop_start, loop_end);
        Reference ref{step, start, 0, volume, start + length, loop_start, loop_end};
        ref.count_boundary();
        const auto expected = ref.mix(rig.machine.memory, frames);

        mixer.clear_mix_accumulator(frames);
        mixer.mix_channel(ch, mixer.accumulator_address(), stride, frames);
        for (uint32_t f = 0; f < frames; ++f) {
            // Stride counts 16-bit words, so stride 2 visits every second word, as one side of a
            // stereo mix does.
            ASSERT_EQ(rig.machine.memory.read16(mixer.accumulator_address() + 2 * stride * f), expected[f])
                << "round " << round << ", frame " << f << ", step " << step << ", stride " << stride;
        }
        // Matching output is not enough: the next slice starts from this state, so an error left
        // in the position, fraction or step would only be heard later.
        EXPECT_EQ(ch.position(), ref.position) << "round " << round;
        EXPECT_EQ(ch.position_fraction(), ref.fraction) << "round " << round;
        EXPECT_EQ(ch.step(), ref.step) << "round " << round;
    }
}

TEST(RenderStep, SlicesEndAtTickBoundariesAndAZeroTickCountRunsTheTickFirst) {
    MixerRig rig(1, 0);
    Sequencer& seq = rig.sound.sequencer;
    seq.frames_per_tick = 100;
    seq.frames_to_next_tick = 0;
    seq.tick_counter = 200;  // ticks count it down; no row is read
    seq.output_rate = 22222;
    rig.open_half(398);
    rig.sound.mixer.render_step();
    EXPECT_EQ(rig.sound.mixer.fill_position, 398);
    EXPECT_EQ(200 - seq.tick_counter, 4);  // before frame 0, and at 100, 200 and 300
    EXPECT_EQ(seq.frames_to_next_tick, 2);
    // The slices are 100, 100, 100 and 98 frames. The last is cut by the budget and not by a tick,
    // which leaves 2 frames of the current tick for the next call.
    EXPECT_EQ(rig.sound.mixer.slice_length, 98);
}

TEST(RenderStep, TheHalfEndCutsTheBudgetAndAnExactFitLeavesTheHalfPendingOnce) {
    struct Case {
        uint16_t start;
        uint16_t rendered;
        uint16_t pending_after;
    };
    // Filling the last frame does not close the half when the full budget fitted. Only a call that
    // finds less room than its budget clears fill_pending, as with 100 frames left or none.
    for (const Case c : {Case{half_frames - 398, 398, 1}, Case{half_frames - 100, 100, 0}, Case{half_frames, 0, 0}}) {
        MixerRig rig(1, 0);
        rig.open_half(398, c.start);
        rig.sound.mixer.render_step();
        EXPECT_EQ(rig.sound.mixer.fill_position, c.start + c.rendered) << "from frame " << c.start;
        EXPECT_EQ(rig.sound.mixer.fill_pending, c.pending_after) << "from frame " << c.start;
        // The rig starts this counter at FFFFh, so its drop measures the frames really rendered,
        // not the budget asked for.
        EXPECT_EQ(rig.sound.sequencer.frames_to_next_tick, 0xFFFF - c.rendered);
    }
    MixerRig rig(1, 0);
    rig.open_half(398, half_frames - 398);
    rig.sound.mixer.render_step();
    rig.sound.mixer.render_step();  // no room: renders nothing, closes the half
    EXPECT_EQ(rig.sound.mixer.fill_position, half_frames);
    EXPECT_EQ(rig.sound.mixer.fill_pending, 0);
    rig.sound.mixer.render_step();  // and returns at once from then on
    EXPECT_EQ(rig.sound.sequencer.frames_to_next_tick, 0xFFFF - 398);
}

TEST(Mixer, AnyChannelRecordFinishesItsSliceInsideMemory) {
    // Channel records as a wild tune file and its effects could leave them:
    // every slice ends, and no read leaves the machine's memory (the
    // sanitizers and the span checks of the debug build watch).
    MixerRig rig(4, 1);
    std::mt19937 random(99);
    const auto any = [&](uint32_t range) { return static_cast<uint32_t>(random() % range); };
    // Bases near 80000000h sit where a signed comparison of positions changes sign, and those near
    // FFFFFF00h let the added offsets wrap through 0.
    const uint32_t places[] = {0, 0x1000, 0x00EEF000, 0x00F00000, 0x7FFFFF00, 0x80000000, 0xFFFFFF00};
    for (int round = 0; round < 400; ++round) {
        for (uint16_t c = 0; c < 4; ++c) {
            const uint32_t base = places[any(7)] + any(0x800);
            const uint32_t loop_start = base + any(0x100);
            // Two rounds in three the loop is 0 to 63 bytes long, often shorter than a step.
            // Otherwise its end is drawn separately and may lie before its start.
            const uint32_t loop_end = random() % 3 ? loop_start + any(0x40) : base + any(0x1000);
            ChannelRecord ch = rig.play(c, base + any(0x1000), static_cast<uint16_t>(random() % 3 ? any(0x8000) : any(0x10000)),
                                        static_cast<uint8_t>(any(256)), base + any(0x2000), loop_start, loop_end);
            // Set after play has counted the boundary with fraction 0, so the stored count can be
            // too high: 2560 / 336 gives 7 steps, but with a fraction of 255 only 2305 / 336 = 6
            // fit.
            ch.set_position_fraction(static_cast<uint8_t>(any(256)));
        }
        rig.open_half(static_cast<uint16_t>(1 + any(half_frames)));
        rig.sound.mixer.render_step();
        // The budget never exceeds half_frames and filling starts at frame 0, so a full budget is
        // always possible and a shorter fill means that a slice ended early.
        ASSERT_EQ(rig.sound.mixer.fill_position, rig.sound.mixer.frames_per_render_call) << "round " << round;
    }
}
