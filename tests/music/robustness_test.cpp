/*
 * Plays hostile tunes for thousands of ticks and checks after each one that the sequencer still
 * points into its tables. One tune is built by hand from extreme effect parameters and must loop
 * four times through all its positions. The others are random images with just enough structure to
 * be played. Both go through broken_invariant, which returns a description of what is wrong, or an
 * empty string, so that the caller can add the tick and seed. Each tune runs at both output rates,
 * since the step depends on them.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "music/pitch_tables.h"
#include "player.h"

using namespace melovra;
using namespace melovra::test;

namespace {

// What must hold after every tick, whatever the tune: the row read lies in
// the order list and the pattern window, and every channel stays inside the
// volume table with a step the mixer can count frames with.
std::string broken_invariant(Player& p, uint32_t order_entries) {
    const Sequencer& s = p.seq();
    std::ostringstream why;
    if (s.status_order_position >= order_entries) why << "order position " << s.status_order_position;
    if (s.status_row >= tune_layout::rows_per_pattern) why << "row " << s.status_row;
    for (uint16_t c = 0; c < p.sound.arena.channel_count; ++c) {
        ChannelRecord ch = p.channel(c);
        if (ch.volume() > 64) why << " channel " << c << " volume " << int{ch.volume()};
        if (ch.note_index() > no_note) why << " channel " << c << " note " << ch.note_index();
        if (ch.finetune() >= finetune_rows) why << " channel " << c << " finetune " << int{ch.finetune()};
        // Step 0 is accepted along with period 0, the state of a channel that has had no pitch
        // yet. With a period set, the step must be at least 1.
        if (ch.period() != 0 && ch.step() == 0) why << " channel " << c << " step 0 at period " << ch.period();
    }
    return why.str();
}

// Every effect, with in-range and out-of-range parameters, over three
// patterns. The tune loops through a jump past the order list's end.
TuneSpec every_effect_tune() {
    TuneSpec tune = basic_tune(4, {0, 1, 2});
    tune.samples[2] = TuneSample{.name = "loud", .data = std::vector<int8_t>(500, 100), .loop_start = 100, .volume = 100, .finetune = 15};
    TunePattern& a = tune.patterns[0];
    a.at(0, 0) = note(428, 1, 'A', 2);
    a.at(0, 1) = note(107, 3, 'V', 0xFF);
    a.at(0, 2) = note(856, 2, 'G', 0xFF);
    a.at(0, 3) = note(113, 3, 'B', 0xFF);
    a.at(1, 3) = fx('V', 0x88);
    a.at(2, 0) = fx('U', 255);
    a.at(3, 0) = fx('D', 255);
    // Asks for an offset of 255000 bytes in a sample of 4000.
    a.at(4, 1) = note(900, 1, 'S', 255);
    a.at(5, 2) = fx('L', 0x7F);
    a.at(6, 2) = fx('L', 0x80);
    a.at(7, 2) = fx('C', 200);
    a.at(8, 0) = fx('A', 0);
    a.at(9, 0) = fx('A', 255);
    a.at(9, 1) = fx('A', 1);
    a.at(10, 3) = fx('G', 0x47);
    a.at(11, 3) = note(0, 2, 'S', 3);
    a.at(12, 1) = fx('P', 200);
    TunePattern& b = tune.patterns[1];
    b.at(0, 0) = note(0xFFFF, 3, 'A', 32);
    b.at(1, 1) = note(1, 1, 'V', 0xF1);
    b.at(2, 2) = fx('D', 3);
    b.at(3, 2) = fx('V', 0xFF);
    b.at(20, 0) = fx('P', 63);
    b.at(20, 1) = fx('J', 2);
    TunePattern& c = tune.patterns[2];
    c.at(0, 0) = note(135, 2, 'G', 0xF0);
    c.at(1, 1) = fx('B', 1);
    c.at(2, 1) = fx('V', 0x24);
    c.at(5, 3) = fx('Z', 0x12);
    // The order list has three entries, so 250 has to be brought back into range for the tune to
    // loop at all.
    c.at(6, 0) = fx('J', 250);
    c.at(6, 1) = fx('P', 5);
    return tune;
}

}  // namespace

TEST(Robustness, EveryEffectTunePlaysLoopAfterLoop) {
    const TuneSpec tune = every_effect_tune();
    for (const uint16_t rate : {sb_rate, pro_rate}) {
        Player p(tune, rate);
        int loops = 0;
        uint16_t last_order = 0;
        std::vector<bool> played(tune.orders.size());
        // The tick limit ends the test for a tune that gets stuck. The loop count below then
        // fails.
        for (int t = 0; t < 20000 && loops < 4; ++t) {
            p.tick();
            const std::string broken = broken_invariant(p, static_cast<uint32_t>(tune.orders.size()));
            ASSERT_TRUE(broken.empty()) << "tick " << t << ": " << broken;
            // The end of the row, not its start, is compared with the end of the tune, so a row
            // that begins inside the image but runs over its end is caught too. The position and
            // row must have passed the check above first.
            const uint32_t row_end = tune_layout::row_offset(p.seq().status_pattern, p.seq().status_row, p.sound.arena.row_size,
                                                             p.sound.arena.pattern_size) + p.sound.arena.row_size;
            ASSERT_LE(row_end, p.sound.arena.tune_end) << "tick " << t;
            played.at(p.seq().status_order_position) = true;
            // A step back in the order list counts as one loop. In this tune it happens when the
            // last position returns to an earlier one.
            if (p.seq().status_order_position < last_order) ++loops;
            last_order = p.seq().status_order_position;
        }
        EXPECT_EQ(loops, 4) << "rate " << rate;
        EXPECT_EQ(played, std::vector<bool>(tune.orders.size(), true));
    }
}

// Tunes of random bytes where the format has structure: any channel count
// the layout takes, an order list that may lack its terminator, cells with
// any period, sample number, letter and parameter, sample records with any
// offsets, volume and finetune.
TEST(Robustness, RandomTunesStayInsideTheTables) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // The generator's output is fixed by the standard and used without a distribution, so a
        // failing seed gives the same tune again on any platform. Adding or moving a call to rng
        // changes every tune after it.
        std::mt19937 rng(seed);
        auto byte = [&] { return static_cast<uint8_t>(rng()); };
        std::vector<uint8_t> image(tune_layout::pattern_area + tune_layout::pattern_window + 4096);
        for (auto& b : image) b = byte();
        const auto channels = static_cast<uint16_t>(1 + rng() % 32);
        // The count is a 16-bit field with its low byte first. The high byte is cleared so that
        // the count stays at 1 to 32.
        image[tune_layout::channel_count] = static_cast<uint8_t>(channels);
        image[tune_layout::channel_count + 1] = 0;
        const bool terminated = seed % 2 == 0;
        // Random bytes may contain the terminator by chance, so it is removed everywhere first.
        // Even seeds then get one at entry 1 to 100, which leaves at least entry 0 to play; odd
        // seeds have none.
        for (uint32_t i = tune_layout::order_list; i < tune_layout::pattern_area; ++i) {
            if (image[i] == tune_layout::order_end) image[i] = 0;
        }
        if (terminated) image[tune_layout::order_list + 1 + rng() % 100] = tune_layout::order_end;
        const char letters[] = "ABCDGJLPSUVZ";
        for (uint32_t a = tune_layout::pattern_area; a + tune_layout::cell_size <= image.size(); a += tune_layout::cell_size) {
            // A purely random byte is rarely one of the effect letters, so about half of the cells
            // are given one. The modulus of 12 leaves out the string's closing zero.
            if (rng() % 2) image[a + tune_layout::cell_effect] = static_cast<uint8_t>(letters[rng() % 12]);
        }
        for (const uint16_t rate : {sb_rate, pro_rate}) {
            Player p(image, rate);
            for (int t = 0; t < 2000; ++t) {
                p.tick();
                // The number of entries in use is not known for a random list, so the position is
                // held to the capacity of the list.
                const std::string broken = broken_invariant(p, tune_layout::order_list_capacity);
                ASSERT_TRUE(broken.empty()) << "seed " << seed << " tick " << t << ": " << broken;
            }
        }
    }
}
