#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "compose/synth.h"

using namespace melovra::compose;

namespace {

Layer layer(Wave wave, double level = 1) {
    Layer l;
    l.wave = wave;
    l.level = level;
    return l;
}

Recipe recipe(std::vector<Layer> layers, double length = 0.5) {
    Recipe r;
    r.length = length;
    r.layers = std::move(layers);
    return r;
}

int sign_changes(const std::vector<int8_t>& d) {
    int n = 0;
    for (size_t i = 1; i < d.size(); ++i) n += (d[i - 1] < 0) != (d[i] < 0);
    return n;
}

}  // namespace

TEST(Synth, SampleRateFollowsTheBaseNotesPeriod) {
    Recipe r = recipe({layer(Wave::sine)}, 1.0);
    EXPECT_EQ(sample_rate(r), 8374u);  // C-2, period 428
    EXPECT_EQ(sample_length(r), 8374u);
    // A tonal layer has 32 bytes a cycle at the base note: 8374 / 32 cycles.
    EXPECT_NEAR(sign_changes(synthesize(r).data), 2 * 8374 / 32, 2);
    r.base_note = 24;  // C-3, period 214
    EXPECT_EQ(sample_rate(r), 16748u);
    r.layers[0].hz = 1000;  // a fixed frequency whatever the base
    EXPECT_NEAR(sign_changes(synthesize(r).data), 2000, 2);
}

TEST(Synth, IsDeterministicAndSeeded) {
    Recipe r = recipe({layer(Wave::noise), layer(Wave::saw, 0.5)});
    r.layers[0].shaping.filter = Filter{.kind = FilterKind::bandpass, .cutoff = 2000, .resonance = 2, .sweep_to = 500, .sweep_time = 0.3};
    const SynthSample a = synthesize(r);
    EXPECT_EQ(synthesize(r).data, a.data);
    r.seed = 99;
    EXPECT_NE(synthesize(r).data, a.data);
}

TEST(Synth, NormalizesToThePeakWithoutClipping) {
    // Eight layers at eight times full level: far beyond full scale before the
    // normalization, which must scale, not clip (nor wrap).
    std::vector<Layer> loud;
    for (Wave w : {Wave::saw, Wave::square, Wave::sine, Wave::triangle, Wave::noise, Wave::saw, Wave::square, Wave::noise}) loud.push_back(layer(w, 8));
    Recipe r = recipe(loud);
    for (double peak : {1.0, 0.5, 0.01}) {
        r.peak = peak;
        const std::vector<int8_t> d = synthesize(r).data;
        const int top = static_cast<int>(std::lround(peak * 127));
        int largest = 0, at_top = 0;
        for (int8_t v : d) {
            largest = std::max(largest, std::abs(v));
            at_top += std::abs(v) == top;
        }
        EXPECT_EQ(largest, top) << "peak " << peak;
        if (peak == 1.0) {
            EXPECT_LT(at_top, static_cast<int>(d.size() / 20)) << "a flattened top is clipping";
        }
    }
    const std::vector<int8_t> silent = synthesize(recipe({layer(Wave::sine, 0)})).data;
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int8_t v) { return v == 0; })) << "a silent recipe stays silent";
}

TEST(Synth, StartsOnSilenceAndEndsWithoutAStep) {
    Recipe r = recipe({layer(Wave::square)});
    const std::vector<int8_t> d = synthesize(r).data;
    EXPECT_EQ(d.front(), 0);
    EXPECT_LE(std::abs(d.back()), 2);
}

TEST(Synth, LoopsAreWholeCyclesAndWrapSmoothly) {
    // A plain saw: 128-byte loops are whole cycles, so the byte after the
    // loop end (the loop start) continues the wave exactly. The loop ends
    // one byte before the sample: the guard byte, read where a step lands
    // on the loop end exactly, is the loop start's byte.
    Recipe saw = recipe({layer(Wave::saw)}, 0.6);
    saw.loop_start = 0.2;
    const SynthSample s = synthesize(saw);
    ASSERT_TRUE(s.loop_start.has_value());
    ASSERT_TRUE(s.loop_end.has_value());
    const uint32_t loop = *s.loop_start, end = *s.loop_end;
    EXPECT_EQ(end + 1, s.data.size());
    EXPECT_EQ(s.data[end], s.data[loop]);
    EXPECT_EQ((end - loop) % 128, 0u);
    EXPECT_GE(loop, loop_offset(saw).value_or(0));
    EXPECT_NEAR(loop, 0.2 * 8374, 128);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(s.data[loop + i], s.data[end - 128 + i]) << i;

    // Detuned layers do not repeat; the crossfade makes the last byte lead
    // into the loop start as the byte before it does.
    Recipe pad = recipe({layer(Wave::saw, 0.5), layer(Wave::saw, 0.5)}, 1.0);
    pad.layers[1].cents = 11;
    pad.loop_start = 0.4;
    pad.crossfade = 0.1;
    const SynthSample p = synthesize(pad);
    const int last = p.data[*p.loop_end - 1], before_loop = p.data[*p.loop_start - 1];
    EXPECT_LE(std::abs(last - before_loop), 12);
}
