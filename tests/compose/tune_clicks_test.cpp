// The six tunes play without clicks: no lone spike inside silence and no step
// of the output's level, over two rounds of each tune so that the loop back
// from the outro is heard too. The finder is checked first on signals built
// here, each fault alone and the sounds that must pass for music.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/machine_config.h"
#include "render/render_stream.h"
#include "support/files.h"

using namespace melovra;

namespace {

constexpr uint16_t rate = 22727;  // Pro stereo

// A click is a change between two frames larger than the music makes there:
//  - a lone spike: a jump of more than `spike_jump` that returns within two
//    frames, with the 64 frames on either side quiet (a range of at most 6);
//  - a step of the level: a jump of more than `step_jump` across which the
//    mean of 2048 frames (90 ms) moves by more than `step_shift`, while the
//    means just before and just after hold steady (a fade moves them all).
struct Click {
    size_t frame;
    const char* kind;
};

constexpr int spike_jump = 12;
constexpr int quiet_range = 6;
constexpr size_t quiet_frames = 64;
constexpr int step_jump = 24;
constexpr double step_shift = 20;
constexpr double steady_shift = 8;
constexpr size_t mean_frames = 2048;

int range_of(const std::vector<uint8_t>& x, size_t from, size_t count) {
    const auto [lo, hi] = std::minmax_element(x.begin() + static_cast<ptrdiff_t>(from), x.begin() + static_cast<ptrdiff_t>(from + count));
    return *hi - *lo;
}

std::vector<Click> find_clicks(const std::vector<uint8_t>& x) {
    std::vector<uint64_t> sum(x.size() + 1, 0);  // prefix sums for the means
    std::inclusive_scan(x.begin(), x.end(), sum.begin() + 1, std::plus<uint64_t>{}, uint64_t{0});
    const auto mean = [&](size_t from) { return double(sum[from + mean_frames] - sum[from]) / mean_frames; };
    std::vector<Click> clicks;
    for (size_t i = quiet_frames; i + quiet_frames + 2 < x.size(); ++i) {
        const int jump = std::abs(int(x[i]) - int(x[i - 1]));
        if (jump > spike_jump && range_of(x, i - quiet_frames, quiet_frames) <= quiet_range &&
            (range_of(x, i + 1, quiet_frames) <= quiet_range || range_of(x, i + 2, quiet_frames) <= quiet_range)) {
            clicks.push_back({i, "lone spike"});
            continue;
        }
        if (jump <= step_jump || i < 2 * mean_frames || i + 2 * mean_frames > x.size()) continue;
        const double before = mean(i - mean_frames), after = mean(i);
        if (std::abs(after - before) > step_shift && std::abs(before - mean(i - 2 * mean_frames)) < steady_shift &&
            std::abs(mean(i + mean_frames) - after) < steady_shift) {
            clicks.push_back({i, "level step"});
            i += mean_frames;  // one step, reported once
        }
    }
    return clicks;
}

std::vector<uint8_t> side(const std::vector<uint8_t>& frames, size_t which) {
    std::vector<uint8_t> out;
    out.reserve(frames.size() / 2);
    for (size_t i = which; i < frames.size(); i += 2) out.push_back(frames[i]);
    return out;
}

// Signals of one side, 8-bit unsigned, two seconds long.
std::vector<uint8_t> signal(double (*f)(double seconds)) {
    std::vector<uint8_t> x(2 * rate);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<uint8_t>(std::lround(128 + f(double(i) / rate)));
    return x;
}

constexpr double pi = 3.14159265358979;

}  // namespace

TEST(TuneClicks, TheFinderTellsClicksFromMusic) {
    struct Case {
        const char* name;
        double (*f)(double);
        size_t clicks;
    };
    const std::array cases{
        Case{"silence", [](double) { return 0.0; }, 0},
        Case{"a loud bass", [](double t) { return 100 * std::sin(2 * pi * 41 * t); }, 0},
        Case{"a bass that stops at its zero crossing", [](double t) { return t < 1.0 ? 90 * std::sin(2 * pi * 50 * t) : 0.0; }, 0},
        Case{"a fade to -32 and back", [](double t) { return -32 * std::sin(pi * t / 2); }, 0},
        Case{"a tone fading fast", [](double t) { return 60 * std::sin(2 * pi * 300 * t) * std::max(0.0, 1 - 3 * t); }, 0},
        Case{"a lone spike in silence", [](double t) { return std::abs(t - 1.0) < 0.5 / rate ? -34.0 : 0.0; }, 1},
        Case{"a two-frame spike in faint hum",
             [](double t) { return (t >= 1.0 && t < 1.0 + 1.5 / rate) ? 48.0 : 1.5 * std::sin(2 * pi * 400 * t); }, 1},
        Case{"the level held at -32, then back at once", [](double t) { return t < 1.0 ? -32.0 : 0.0; }, 1},
        Case{"a tone over -32 that jumps back to the middle",
             [](double t) { return 20 * std::sin(2 * pi * 220 * t) + (t < 1.0 ? -32.0 : 0.0); }, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(find_clicks(signal(c.f)).size(), c.clicks) << c.name;
}

TEST(TuneClicks, NoTuneClicksOverTwoRounds) {
    for (const char* slot : {"MORCATS", "MORBRAIN", "MORRATTE", "VESK_1", "VESK_2", "VESK_3"}) {
        SCOPED_TRACE(slot);
        const std::string path = std::string(MELOVRA_BUILD_DIR) + "/content/" + slot + ".QSX";
        ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing: the build's melovra_tunes target makes it";
        const std::vector<uint8_t> tune = test_support::read_bytes(path);
        const RenderedTune out =
            render_tune(tune, platform::CardConfig::Model::sound_blaster_pro, StopRule{.loops = 2});
        ASSERT_EQ(out.channels, 2);
        for (size_t s = 0; s < 2; ++s) {
            for (const Click& c : find_clicks(side(out.bytes, s))) {
                ADD_FAILURE() << (s == 0 ? "left" : "right") << ": " << c.kind << " at " << double(c.frame) / out.rate << " s";
            }
        }
    }
}
