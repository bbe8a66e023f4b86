// The render stream's stop rule and seeks, on a tune built in code: four
// order positions of one-tick rows, so a pass of the song is 4 x 64 ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/render_stream.h"
#include "support/tune_fixture.h"

using namespace melovra;

namespace {

constexpr uint16_t positions = 4;
constexpr uint64_t rows = 64;
constexpr auto pro = platform::CardConfig::Model::sound_blaster_pro;

const std::vector<uint8_t>& quick_tune() {
    static const std::vector<uint8_t> tune = [] {
        TuneSpec quick = test_support::blank_tune("quick", 4, {0, 1, 2, 3});
        quick.patterns[0].at(0, 0) = Cell{.period = 0, .sample = 0, .effect = 'A', .param = 1};  // speed 1
        return write_tune(quick);
    }();
    return tune;
}

struct Seek {
    uint32_t after_halves;  // halves handed on before it
    uint16_t position;
    uint32_t unheard;  // frames handed on that the listener never heard
};

struct Ran {
    uint64_t frames = 0;
    std::vector<uint8_t> bytes;
    uint64_t heard_at_last_seek = 0;
    uint16_t rate = 0;
    uint64_t tick = 0;  // frames
};

Ran run(const StopRule& stop, const std::vector<Seek>& seeks = {}) {
    RenderStream stream(pro, {}, tune_image(quick_tune()), stop);
    Ran ran;
    uint32_t halves = 0;
    size_t next_seek = 0;
    // A seek may come after the end too, while the last halves still play.
    while (!stream.ended() || (next_seek < seeks.size() && seeks[next_seek].after_halves == halves)) {
        if (next_seek < seeks.size() && seeks[next_seek].after_halves == halves) {
            const Seek& s = seeks[next_seek++];
            ran.heard_at_last_seek = stream.frames() - s.unheard;
            ran.bytes.resize(ran.heard_at_last_seek * stream.channels());
            stream.seek(s.position, ran.heard_at_last_seek);
        }
        const RenderStream::Half& half = stream.next_half();
        EXPECT_EQ(half.first_frame * stream.channels(), ran.bytes.size());
        ran.bytes.insert(ran.bytes.end(), half.bytes.begin(), half.bytes.end());
        ++halves;
    }
    ran.frames = stream.frames();
    ran.rate = stream.output_rate();
    ran.tick = stream.sound().sequencer.frames_per_tick;
    EXPECT_EQ(ran.bytes.size(), ran.frames * stream.channels());
    return ran;
}

}  // namespace

TEST(RenderStream, StopsWhereItsRuleSaysWhateverTheSeeks) {
    // The first wrap as a plain render finds it; the rest follow from the
    // song's length. The first pass is a little short of a whole one (the
    // start), never by a position.
    const Ran once = run({.loops = 1});
    const uint64_t pass = positions * rows * once.tick;
    const uint64_t half = 0x1C00;
    const uint64_t rate = once.rate;
    const auto halves_to_wrap = static_cast<uint32_t>((once.frames + half - 1) / half);
    ASSERT_GT(once.frames, pass - rows * once.tick);
    ASSERT_LE(once.frames, pass);

    // The frames at the end: `frames`, plus so many first passes, plus so
    // many positions' worth of the song, plus what was heard at the last
    // seek; after a seek up to a tick more, as its jump waits for the tick in
    // progress.
    struct End {
        uint64_t frames = 0;
        uint64_t first_passes = 0;
        uint64_t positions = 0;
        bool from_seek = false;
    };
    struct Case {
        std::string name;
        StopRule stop;
        std::vector<Seek> seeks;
        End end;
    };
    const Case cases[] = {
        {"one loop", {.loops = 1}, {}, {.first_passes = 1}},
        {"two loops", {.loops = 2}, {}, {.first_passes = 1, .positions = 4}},
        {"three loops", {.loops = 3}, {}, {.first_passes = 1, .positions = 8}},
        {"seconds", {.seconds = 2.5}, {}, {.frames = uint64_t(std::llround(2.5 * double(rate)))}},
        {"seconds across wraps", {.seconds = 12}, {}, {.frames = 12 * rate}},
        {"frames inside the first half", {.frames = 1000}, {}, {.frames = 1000}},
        {"the longest before the loop", {.loops = 1, .longest_seconds = 1}, {}, {.frames = rate}},
        {"seconds count what was heard, not what was dropped", {.seconds = 4}, {{3, 0, half}}, {.frames = 4 * rate}},
        {"a seek back is no wrap", {.loops = 1}, {{4, 0, half / 2}}, {.positions = 4, .from_seek = true}},
        {"a seek back is no wrap of two loops", {.loops = 2}, {{4, 0, half / 2}}, {.positions = 8, .from_seek = true}},
        {"a seek ahead", {.loops = 1}, {{1, 3, 0}}, {.positions = 1, .from_seek = true}},
        // Two halves were handed on ahead of the listener, into position 2:
        // the seek to position 2 from what is heard lands behind the render.
        {"a seek ahead of the listener, behind the render",
         {.loops = 1},
         {{9, 2, 2 * half}},
         {.positions = 2, .from_seek = true}},
        {"a wrap the listener never heard is forgotten",
         {.loops = 1},
         {{halves_to_wrap, 1, 2 * half}},
         {.positions = 3, .from_seek = true}},
        {"two seeks", {.loops = 1}, {{2, 2, 0}, {4, 0, half}}, {.positions = 4, .from_seek = true}},
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.stop, c.seeks);
        const uint64_t end = c.end.frames + c.end.first_passes * once.frames + c.end.positions * rows * once.tick +
                             (c.end.from_seek ? ran.heard_at_last_seek : 0);
        if (c.end.from_seek) {
            EXPECT_GE(ran.frames, end) << c.name;
            EXPECT_LE(ran.frames, end + ran.tick) << c.name;
        } else {
            EXPECT_EQ(ran.frames, end) << c.name;
        }
    }
}

TEST(RenderStream, HandsOnTheBytesOfAPlainRenderUpToItsStop) {
    const Ran two = run({.loops = 2});
    const Ran seconds = run({.seconds = 3});
    ASSERT_LT(seconds.bytes.size(), two.bytes.size());
    EXPECT_TRUE(std::equal(seconds.bytes.begin(), seconds.bytes.end(), two.bytes.begin()));
    EXPECT_EQ(render_tune(quick_tune(), pro, {.loops = 2}).bytes, two.bytes);
}
