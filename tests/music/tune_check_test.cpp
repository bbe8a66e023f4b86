/*
 * Feeds byte images of tunes to check_tune and compares the problems it reports with the damage
 * done. write_tune turns small_spec into a sound image, each case then breaks chosen bytes at
 * fixed file offsets, and the resulting rules, unreadable flags and messages are checked. The last
 * part feeds random and mutilated images, where only a clean return counts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <vector>

#include "music/tune_check.h"
#include "music/tune_writer.h"

using namespace melovra;

namespace {

// A small 4-channel tune: two patterns, orders 0 1 0, two samples, the
// second one looping.
TuneSpec small_spec(uint16_t patterns = 2) {
    // The order list names pattern 1 as its highest, so a caller that asks for more patterns must
    // also patch an order byte to bring them into use.
    TuneSpec tune;
    tune.title = "check me";
    tune.orders = {0, 1, 0};
    for (uint16_t p = 0; p < patterns; ++p) tune.add_pattern().at(0, 0) = Cell{.period = 428, .sample = 1};
    tune.samples[0] = TuneSample{.name = "kick", .data = std::vector<int8_t>(300, 10), .loop_start = std::nullopt};
    tune.samples[1] = TuneSample{.name = "pad", .data = std::vector<int8_t>(500, -3), .loop_start = 100, .volume = 40};
    return tune;
}

// Low byte first. at() throws when the offset lies outside the image, so a wrong offset fails the
// case instead of writing past the vector.
void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A set drops repeats and order, so a rule reported for several places still compares equal to one
// entry.
std::set<TuneRule> rules(const std::vector<TuneProblem>& problems) {
    std::set<TuneRule> r;
    for (const auto& p : problems) r.insert(p.rule);
    return r;
}

TEST(TuneCheck, EachBrokenRuleIsNamedAndTheUnreadableOnesSaySo) {
    using R = TuneRule;
    const uint32_t rec2 = tune_layout::sample_record(2);
    // change edits the finished image in place. patterns defaults to 2, so only the window cases
    // need to name it.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        std::set<TuneRule> broken;
        bool unreadable;
        uint16_t patterns = 2;
    };
    // A pattern takes 64 rows * 4 channels * 6 bytes = 1536 bytes, so 42 patterns are 64512 bytes
    // and fit in 65536, while 43 are 66048 and do not. Order byte 0x829 is set to the last
    // pattern's number in both cases. A cut at 0x1000 + 2000 falls inside the second pattern and
    // also removes the sample data, hence two rules.
    const Case cases[] = {
        {"as written", [](auto&) {}, {}, false},
        {"another tag and text", [](auto& b) { b[0x824] = 'X'; b[0] = 0x1B; }, {}, false},
        {"cut inside the header", [](auto& b) { b.resize(0x900); }, {R::header_in_file}, true},
        {"no channels", [](auto& b) { put16(b, 0x820, 0); }, {R::channel_count_in_range}, true},
        {"33 channels", [](auto& b) { put16(b, 0x820, 33); }, {R::channel_count_in_range}, true},
        {"empty order list", [](auto& b) { b[0x828] = 0xFF; }, {R::order_list_not_empty}, true},
        {"no terminator", [](auto& b) { std::fill(b.begin() + 0x828, b.begin() + 0x1000, 0); }, {R::order_list_terminated}, true},
        {"bytes after the terminator", [](auto& b) { b[0xFFF] = 7; }, {R::order_padding_zero}, false},
        {"a pattern the file does not hold", [](auto& b) { b[0x829] = 5; }, {R::patterns_in_file}, true},
        {"cut inside the patterns", [](auto& b) { b.resize(0x1000 + 2000); }, {R::patterns_in_file, R::sample_in_file}, true},
        {"cut inside the sample data", [](auto& b) { b.resize(b.size() - 10); }, {R::sample_in_file}, true},
        {"a cell names sample 40", [](auto& b) { b[0x1000 + 6 * 4 * 3 + 2] = 40; }, {R::cell_sample_number}, false},
        {"volume 65", [rec2](auto& b) { b[rec2 + 16] = 65; }, {R::sample_volume}, false},
        {"finetune 16", [rec2](auto& b) { b[rec2 + 17] = 16; }, {R::sample_finetune}, false},
        {"loop start before the start", [rec2](auto& b) { put32(b, rec2 + 8, 10); }, {R::sample_offsets_in_order}, false},
        {"end beyond the file", [rec2](auto& b) { put32(b, rec2 + 4, static_cast<uint32_t>(b.size()) + 1); }, {R::sample_in_file}, true},
        {"43 patterns of 4 channels pass the 64 KiB window", [](auto& b) { b[0x829] = 42; }, {R::patterns_in_window}, false, 43},
        {"42 fit", [](auto& b) { b[0x829] = 41; }, {}, false, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = write_tune(small_spec(c.patterns));
        c.change(bytes);
        const auto problems = check_tune(bytes);
        EXPECT_EQ(rules(problems), c.broken);
        // One unreadable problem is enough to mark the image, even when others in the list are
        // not.
        EXPECT_EQ(std::any_of(problems.begin(), problems.end(), [](const TuneProblem& p) { return p.unreadable; }), c.unreadable);
        for (const auto& p : problems) EXPECT_FALSE(p.message.empty());
    }
}

TEST(TuneCheck, ProblemsNameWhereTheyAre) {
    auto bytes = write_tune(small_spec());
    bytes[tune_layout::sample_record(2) + 16] = 99;
    // Cell 4 * 5 + 3 = 23 starts 138 bytes into the pattern, and byte 2 of a cell holds the sample
    // number.
    bytes[0x1000 + 6 * (4 * 5 + 3) + 2] = 200;  // pattern 0, row 5, channel 3
    bytes[0x1000 + 1536 + 2] = 32;               // pattern 1, row 0, channel 0
    const auto problems = check_tune(bytes);
    // Three bad bytes give two problems, because the bad cells are gathered into one message that
    // counts them and quotes the first.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].message, "2 cells name a sample above 31 (first: pattern 0 row 5 channel 3: 200)");
    EXPECT_EQ(problems[1].message, "sample 2: volume 99 is above 64");
}

// Whatever the bytes, the checker reads inside them only (the sanitizers
// watch) and answers.
TEST(TuneCheck, AnyBytesAtAll) {
    // The fixed seed gives the same images on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    const auto tune = write_tune(small_spec());
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> b;
        if (i % 2) {
            b.resize(rng() % 9000);
            for (auto& v : b) v = static_cast<uint8_t>(rng());
            // Random bytes seldom hold a channel count from 1 to 32, so half of the random images
            // get a valid one and can take the checker past that test.
            if (b.size() > 0x822 && i % 4 == 1) put16(b, 0x820, static_cast<uint16_t>(1 + rng() % 32));
        } else {
            b = tune;
            for (int k = 0; k < 20; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
            // The + 1 lets the length come out as the full size, so some damaged images stay
            // uncut.
            b.resize(rng() % (b.size() + 1));
        }
        (void)check_tune(b);
    }
}

}  // namespace
