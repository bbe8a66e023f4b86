/*
 * Exercises import_mod on modules built in memory: a ModSpec is filled in, write_mod turns it into
 * file bytes, and import_mod reads them into a tune and a report of what was changed or lost.
 * small_module gives a valid starting point, and the tests alter the field they are about before
 * writing. For refusals and random damage the bytes are mostly altered after writing, so that the
 * rest of the file stays well formed.
 */
#include <gtest/gtest.h>

#include <random>

#include "import/mod_import.h"
#include "import/mod_writer.h"

using namespace melovra;

namespace {

// Two empty patterns, three orders and one 64-byte square wave. Later cases rely on these counts,
// such as the jump past the third order.
ModSpec small_module(uint16_t channels = 4) {
    ModSpec m;
    m.title = "test module";
    m.channels = channels;
    m.orders = {0, 1, 0};
    m.add_pattern();
    m.add_pattern();
    m.samples[0].name = "square";
    for (int i = 0; i < 64; ++i) m.samples[0].data.push_back(static_cast<int8_t>(i < 32 ? 100 : -100));
    return m;
}

}  // namespace

TEST(ModImport, CarriesOrdersPatternsAndSamples) {
    ModSpec m = small_module(8);
    // Cells are stored by row, so row 5, column 3 of 8 channels is index 43. The import reorders
    // channels: the cell is looked for at channel 2 below.
    m.patterns[1][5 * 8 + 3] = ModCell{.period = 428, .sample = 1, .effect = 0xC, .param = 40};  // tune channel 2: its side
    m.samples[0].finetune = 9;
    m.samples[0].volume = 70;
    m.samples[0].loop_start_words = 8;
    // The module counts loops in words of two bytes: start 8 is byte 16, and length 8 is 16 bytes,
    // ending at 32. The 64 bytes are therefore cut to 32 and reported as truncated.
    m.samples[0].loop_length_words = 8;  // bytes 16..32 of 64: the rest is never heard
    const auto r = import_mod(write_mod(m));
    EXPECT_EQ(r.tune.title, "test module");
    EXPECT_EQ(r.tune.channels, 8);
    EXPECT_EQ(r.tune.orders, (std::vector<uint8_t>{0, 1, 0}));
    ASSERT_EQ(r.tune.patterns.size(), 2u);
    const Cell& c = r.tune.patterns[1].at(5, 2);
    EXPECT_EQ(c.period, 428);
    EXPECT_EQ(c.sample, 1);
    EXPECT_EQ(c.effect, 'C');
    EXPECT_EQ(c.param, 40);
    const auto& s = r.tune.samples[0];
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->finetune, 9);
    // The 70 set above is limited to 64, the loudest volume.
    EXPECT_EQ(s->volume, 64);
    EXPECT_EQ(s->data.size(), 32u);
    EXPECT_EQ(s->loop_start, 16u);
    EXPECT_EQ(r.report.truncated_samples, 1u);
}

TEST(ModImport, MapsEffectsByMeaning) {
    struct Case {
        uint8_t effect, param;
        char letter;
        uint8_t expected;
        const char* counted_as;  // "converted", "approximated", "dropped"
    };
    // The slide down 0x02 becomes 0xFE, which is -2 in a signed byte. Volume 0x50 is 80 and is
    // limited to 64, or 0x40. The module has three orders, 0 to 2, so a jump to 3 wraps to 0.
    const Case cases[] = {
        {0x0, 0x47, 'G', 0x74, "converted"},     // nibbles swapped: ours plays the low one first
        {0x1, 0x03, 'U', 0x03, "approximated"},  // ours slides on the first tick too
        {0x2, 0x05, 'D', 0x05, "approximated"},
        {0x3, 0x10, 0, 0, "approximated"},  // no note to glide from: nothing to do
        {0x4, 0xB4, 'V', 0xB4, "converted"},
        {0x7, 0x44, 0, 0, "dropped"},
        {0x9, 0x04, 'S', 0x01, "approximated"},  // 1,024 bytes -> one unit of 1,000 (the cell strikes a note)
        {0xA, 0x30, 'L', 0x03, "approximated"},
        {0xA, 0x02, 'L', 0xFE, "approximated"},
        {0xB, 0x02, 'J', 0x02, "converted"},
        {0xB, 0x03, 'J', 0x00, "converted"},  // past the song's end: it starts over
        {0xC, 0x50, 'C', 0x40, "converted"},
        {0xD, 0x12, 'P', 12, "converted"},  // decimal digits -> row 12
        {0xE, 0x91, 0, 0, "dropped"},
        {0xF, 0x03, 'A', 0x03, "converted"},
        {0xF, 0x7D, 'A', 0x7D, "converted"},
        {0xF, 0x00, 0, 0, "dropped"},
    };
    for (const Case& k : cases) {
        ModSpec m = small_module();
        // Only the sample offset gets a note, which it needs to act on; for the others period 0
        // means no note, which is why effect 3 has nothing to glide to.
        m.patterns[0][0] = ModCell{.period = k.effect == 0x9 ? uint16_t{428} : uint16_t{0}, .sample = 0, .effect = k.effect, .param = k.param};
        const auto r = import_mod(write_mod(m));
        const Cell& c = r.tune.patterns[0].at(0, 0);
        SCOPED_TRACE(testing::Message() << "effect " << std::hex << int(k.effect) << " param " << int(k.param));
        EXPECT_EQ(c.effect, static_cast<uint8_t>(k.letter));
        EXPECT_EQ(c.param, k.expected);
        const auto& bucket = std::string(k.counted_as) == "converted"      ? r.report.converted
                             : std::string(k.counted_as) == "approximated" ? r.report.approximated
                                                                           : r.report.dropped;
        unsigned total = 0;
        // Adds the counts under whatever names the report uses; a total of one shows that the
        // effect was counted once in the expected group.
        for (const auto& [what, n] : bucket) total += n;
        EXPECT_EQ(total, 1u);
    }
}

TEST(ModImport, PeriodsOffTheTableMoveToTheNearestEntry) {
    ModSpec m = small_module();
    // With four channels, indices 0, 4 and 8 are channel 0 of rows 0, 1 and 2.
    m.patterns[0][0] = ModCell{.period = 430, .sample = 1};
    m.patterns[0][4] =
        ModCell{.period = 1712, .sample = 1};               // an octave below the table: a copy of the sample plays it
    m.patterns[0][8] = ModCell{.period = 57, .sample = 1};  // an octave above
    const auto r = import_mod(write_mod(m));
    EXPECT_EQ(r.tune.patterns[0].at(0, 0).period, 428);
    EXPECT_EQ(r.tune.patterns[0].at(1, 0).period, 856);
    // An octave down doubles the period: 57 becomes 114, and the nearest table entry is 113.
    EXPECT_EQ(r.tune.patterns[0].at(2, 0).period, 113);
    EXPECT_EQ(r.report.unmatched_periods, 1u);
    EXPECT_EQ(r.report.moved_notes, 0u);
}

TEST(ModImport, RefusesWhatIsNotAPlayableModule) {
    EXPECT_THROW(import_mod(std::vector<uint8_t>(100, 0)), ImportError);
    auto bytes = write_mod(small_module());
    // Byte 1080 starts the four-character tag that names the module's format; spoiling it makes
    // the file unrecognised.
    bytes[1080] = 'X';
    EXPECT_THROW(import_mod(bytes), ImportError);
    auto truncated = write_mod(small_module());
    // The header ends at 1084 and one four-channel pattern takes 64 × 4 × 4 = 1,024 bytes, so this
    // cuts inside the first pattern.
    truncated.resize(1084 + 100);
    EXPECT_THROW(import_mod(truncated), ImportError);
    ModSpec many = small_module(8);
    many.orders.clear();
    for (uint8_t i = 0; i < 22; ++i) many.orders.push_back(i);  // 22 patterns: one past the 8-channel window
    // Added to the two from small_module, these make 22 patterns, so orders 0 to 21 all point at a
    // pattern that exists.
    for (int i = 0; i < 20; ++i) many.add_pattern();
    EXPECT_THROW(import_mod(write_mod(many)), ImportError);
}

TEST(ModImport, RandomBytesAfterAValidHeaderNeverCrash) {
    // The fixed seed repeats the same 200 rounds on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        auto bytes = write_mod(small_module());
        for (size_t i = 0; i < bytes.size(); ++i) if (rng() % 16 == 0) bytes[i] = static_cast<uint8_t>(rng());
        // Restores the tag after the damage, or some rounds would stop at the tag check and never
        // reach the deeper parsing.
        bytes[1080] = 'M'; bytes[1081] = '.'; bytes[1082] = 'K'; bytes[1083] = '.';
        // Keeps anywhere from zero bytes to the whole file, so the cut can fall in the header as
        // well.
        bytes.resize(rng() % (bytes.size() + 1));
        // Either outcome passes: an import whose tune can be written, or one of the two expected
        // exceptions. Any other exception fails the test.
        try {
            const auto r = import_mod(bytes);
            (void)write_tune(r.tune);
        } catch (const ImportError&) {
        } catch (const std::invalid_argument&) {
        }
    }
}
