#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "mixer_rig.h"
#include "output/prime_sequencer.h"
#include "playback_rig.h"
#include "tunes.h"

using namespace melovra;
using namespace melovra::test;
using platform::CardConfig;

namespace {

// The tune's state tick by tick, from a sequencer that renders nothing, with
// the stream frame each tick applies from.
struct TickState {
    uint16_t row, order_position, pattern;
    std::vector<uint8_t> levels, samples;
};

std::map<uint64_t, TickState> trace_ticks(const std::vector<uint8_t>& tune, uint16_t rate, uint64_t frames) {
    platform::Machine machine(machine_without_card());
    SoundSystem sound(machine);
    place_tune_image(sound, tune);
    sound.driver.output_rate = rate;
    prime_sequencer(sound);
    std::map<uint64_t, TickState> ticks;
    uint64_t at = 0;
    while (at <= frames) {
        TickState s{sound.sequencer.status_row, sound.sequencer.status_order_position, sound.sequencer.status_pattern, {}, {}};
        for (uint16_t c = 0; c < sound.arena.channel_count; ++c) {
            s.levels.push_back(std::min<uint8_t>(sound.sequencer.channel(c).level_meter(), 64));
            s.samples.push_back(sound.sequencer.channel(c).sample_number());
        }
        ticks[at] = std::move(s);
        if (sound.sequencer.frames_per_tick == 0) {
            ADD_FAILURE() << "a tick of no frames at frame " << at;  // the loop would never end
            break;
        }
        at += sound.sequencer.frames_per_tick;
        run_unmixed_tick(sound);
    }
    return ticks;
}

// The program's control loop for `seconds` of virtual time: one render_step
// and one status query per 70 Hz video frame. Returns the stream rendered.
struct ShellRun {
    std::vector<uint8_t> stream;
    int queries_checked = 0;
    uint16_t most_snapshots = 0;
};

ShellRun run_like_the_shell(PlaybackRig& rig, int seconds, const std::map<uint64_t, TickState>* ticks) {
    ShellRun run;
    Mixer& mixer = rig.mixer();
    const uint8_t stereo_shift = rig.sound.card.stereo_shift;
    const platform::Nanos frame_time = platform::nanoseconds(14'268'000);  // 70.086 Hz
    const int frames = seconds * 70;
    for (int f = 0; f < frames; ++f) {
        const uint16_t half = mixer.fill_half;
        const uint16_t from = mixer.fill_position;
        const bool pending = mixer.fill_pending != 0;
        mixer.render_step();
        if (pending) {
            std::vector<uint8_t> bytes(uint32_t{static_cast<uint16_t>(mixer.fill_position - from)} << stereo_shift);
            rig.machine.memory.read_block(mixer.half_address(half) + (uint32_t{from} << stereo_shift), bytes);
            run.stream.insert(run.stream.end(), bytes.begin(), bytes.end());
        }
        rig.machine.idle(frame_time);
        for (const uint16_t count : rig.sound.status.snapshot_count) run.most_snapshots = std::max(run.most_snapshots, count);

        if (!ticks) continue;
        StatusHistory& status = rig.sound.status;
        const uint16_t block = mixer.blocks_started;
        status.query_audible_status();
        // A block that ends during the query takes its interrupt as the query
        // ends: the position read belongs to the block before.
        if (mixer.blocks_started != block) continue;
        // Block 1 plays the start silence; block k plays stream half k - 2.
        if (mixer.blocks_started < 2) continue;
        const uint64_t frame = uint64_t{mixer.blocks_started - 2u} * half_frames + status.audible_position;
        const auto tick = std::prev(ticks->upper_bound(frame));
        const TickState& want = tick->second;
        EXPECT_EQ(status.audible_row, want.row) << "stream frame " << frame;
        EXPECT_EQ(status.audible_order_position, want.order_position) << "stream frame " << frame;
        EXPECT_EQ(status.audible_pattern, want.pattern) << "stream frame " << frame;
        for (size_t c = 0; c < want.levels.size(); ++c) {
            EXPECT_EQ(status.audible_levels[c], want.levels[c]) << "channel " << c << ", stream frame " << frame;
            EXPECT_EQ(status.audible_samples[c], want.samples[c]) << "channel " << c << ", stream frame " << frame;
        }
        ++run.queries_checked;
    }
    return run;
}

}  // namespace

TEST(Playback, SixtySecondsHeadlessPlayTheRenderedHalvesWithTheAudibleStatus) {
    struct Case {
        CardConfig::Model model;
        uint16_t channels;
    };
    for (const Case c : {Case{CardConfig::Model::sound_blaster_pro, 8}, Case{CardConfig::Model::sound_blaster, 4}}) {
        const auto tune = busy_tune(c.channels);
        PlaybackRig rig(tune, card_machine(c.model));
        rig.driver().start_playback();
        const uint32_t half_bytes = uint32_t{half_frames} << rig.sound.card.stereo_shift;
        const auto ticks = trace_ticks(tune, rig.driver().output_rate, 70ull * rig.driver().output_rate);
        const ShellRun run = run_like_the_shell(rig, 60, &ticks);

        // Every block ended and the next began: the card is inside block
        // blocks_started, all earlier ones played whole.
        const uint64_t played = rig.host.bytes.size();
        const uint64_t finished = rig.mixer().blocks_started - 1u;
        EXPECT_GE(played, finished * half_bytes);
        EXPECT_LT(played, (finished + 1) * half_bytes);
        EXPECT_GT(finished, 180u);  // 60 s of 0.32-second blocks

        // The card played the start silence, then exactly the rendered stream.
        ASSERT_GE(run.stream.size(), played - half_bytes);
        EXPECT_TRUE(std::all_of(rig.host.bytes.begin(), rig.host.bytes.begin() + half_bytes, [](uint8_t b) { return b == 0x80; }));
        EXPECT_TRUE(std::equal(rig.host.bytes.begin() + half_bytes, rig.host.bytes.end(), run.stream.begin()));
        EXPECT_EQ(rig.host.channels, 1u << rig.sound.card.stereo_shift);

        EXPECT_GT(run.queries_checked, 4000);
        // A half holds its frame-0 snapshot and one per tick that falls in it.
        EXPECT_LE(run.most_snapshots, half_frames / rig.sound.sequencer.frames_per_tick + 2);

        // melovra render's stream is the program's.
        const RenderedTune offline =
            render_tune(tune, c.model, StopRule{.frames = run.stream.size() >> rig.sound.card.stereo_shift});
        EXPECT_EQ(offline.bytes, run.stream);
        EXPECT_EQ(offline.rate, rig.driver().output_rate);
    }
}

TEST(Playback, RenderingTwiceGivesTheSameBytes) {
    const auto tune = busy_tune(8);
    const StopRule length{.seconds = 5};
    const RenderedTune first = render_tune(tune, CardConfig::Model::sound_blaster_pro, length);
    const RenderedTune second = render_tune(tune, CardConfig::Model::sound_blaster_pro, length);
    EXPECT_EQ(first.bytes.size(), 5u * 22727 * 2);
    EXPECT_EQ(first.bytes, second.bytes);
}

TEST(Playback, LoopCountStopsWhereTheOrderListWraps) {
    const auto tune = busy_tune(4);
    // Three order positions of 64 rows at speed 6; the tempo goes from 125
    // to 150 in the second, and stays there.
    const RenderedTune one = render_tune(tune, CardConfig::Model::sound_blaster, StopRule{.loops = 1});
    const RenderedTune two = render_tune(tune, CardConfig::Model::sound_blaster, StopRule{.loops = 2});
    const uint64_t ticks_first = 64 * 6 - 1;  // the start tick reads no row
    const uint64_t expected_one = ticks_first * 444 + 2 * 64 * 6 * 370;
    EXPECT_EQ(one.bytes.size(), expected_one);
    EXPECT_EQ(two.bytes.size(), expected_one + 3 * 64 * 6 * 370);
    EXPECT_TRUE(std::equal(one.bytes.begin(), one.bytes.end(), two.bytes.begin()));
}

TEST(Playback, SampleOffsetsPastMemoryRenderWithoutAReadOutsideIt) {
    auto tune = busy_tune(4);
    const auto put32 = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) tune[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Sample 1 runs across the end of the machine's memory and loops there;
    // sample 2 sits where the 32-bit address wraps past 4 GiB.
    const uint32_t past_end = platform::Memory::size - arena_base - 0x100;
    const uint32_t one = tune_layout::sample_record(1), two = tune_layout::sample_record(2);
    put32(one + tune_layout::sample_start, past_end);
    put32(one + tune_layout::sample_end, past_end + 0x4000);
    put32(one + tune_layout::loop_start, past_end + 0x80);
    put32(one + tune_layout::loop_end, past_end + 0x4000);
    put32(two + tune_layout::sample_start, 0xFFFFFF00);
    put32(two + tune_layout::sample_end, 0xFFFFFFF0);
    put32(two + tune_layout::loop_start, 0xFFFFFF00);
    put32(two + tune_layout::loop_end, 0xFFFFFF00);
    for (const auto model : {CardConfig::Model::sound_blaster_pro, CardConfig::Model::sound_blaster}) {
        // Under the sanitizers a read outside the machine's memory stops the
        // test; bytes beyond it read as open bus, the same on every run.
        const RenderedTune out = render_tune(tune, model, StopRule{.seconds = 10});
        EXPECT_EQ(out.bytes.size(), 10u * out.rate * out.channels);
        EXPECT_EQ(render_tune(tune, model, StopRule{.seconds = 10}).bytes, out.bytes);
    }
}
