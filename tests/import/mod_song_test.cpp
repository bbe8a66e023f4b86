// Modules as a module player plays them along the song: notes that lean on
// what came before, the channels' sides, the patterns a song uses, breaks,
// short sample data, offsets and pattern delays. One small module per case.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "import/mod_import.h"
#include "import/mod_writer.h"
#include "music/effects.h"
#include "music/player.h"

using namespace melovra;

namespace {

// Sample 1: 64 bytes of square wave at volume 48; sample 2: 64 bytes of a
// ramp at volume 20. Both loop over their whole length.
ModSpec song(uint16_t channels, std::vector<uint8_t> orders) {
    // Most cases start from this module and then edit its cells. The orders list must not be
    // empty, as its largest entry is read below.
    ModSpec m;
    m.title = "song";
    m.channels = channels;
    // The highest order number sets the pattern count, so orders {0, 1, 2, 1} give patterns 0 to
    // 2. It must be read before the list is moved from on the next line.
    const int patterns = *std::max_element(orders.begin(), orders.end()) + 1;
    m.orders = std::move(orders);
    for (int p = 0; p < patterns; ++p) m.add_pattern();
    for (int i = 0; i < 64; ++i) {
        // One wave lasts 16 bytes, eight at 90 and eight at -90, so 64 bytes hold four whole waves
        // and the loop joins without a step.
        m.samples[0].data.push_back(static_cast<int8_t>(i % 16 < 8 ? 90 : -90));
        // The ramp runs from -96 to 93 (63 * 3 - 96), which stays inside a signed byte.
        m.samples[1].data.push_back(static_cast<int8_t>(i * 3 - 96));
    }
    m.samples[0].volume = 48;
    m.samples[1].volume = 20;
    // Loop lengths count words of two bytes: 32 words are the 64 bytes pushed above. A case that
    // changes the data's size keeps this loop.
    for (int s = 0; s < 2; ++s) m.samples[s].loop_length_words = 32;
    return m;
}

// Cells lie row after row, so in a 4-channel module row 2, channel 1 is index 9. The pattern must
// already exist. The reference points into the pattern, so use it before adding patterns or
// replacing the list.
ModCell& at(ModSpec& m, size_t pattern, uint16_t row, uint16_t channel) { return m.patterns[pattern][row * m.channels + channel]; }
// Period 0 means no note and sample 0 means no sample number, so note(0, 1) is a sample number
// alone and note(320, 0) a note alone.
ModCell note(uint16_t period, uint8_t sample, uint8_t effect = 0, uint8_t param = 0) { return {period, sample, effect, param}; }
ModCell fx(uint8_t effect, uint8_t param) { return {0, 0, effect, param}; }
// Expected cells name the effect by its enum value, and letter() turns that into the code a tune
// cell stores. The overload below is for cells without an effect.
Cell tune_cell(uint16_t period, uint8_t sample, Effect e, uint8_t param) { return {period, sample, letter(e), param}; }
Cell tune_cell(uint16_t period, uint8_t sample) { return {period, sample, 0, 0}; }

// Pattern and channel are the tune's own numbers, after the import has renumbered patterns and
// moved channels. In a 4-channel module, what was put on channel 2 is found here on channel 3, and
// the other way round.
void expect_cell(const ImportResult& r, size_t pattern, uint16_t row, uint16_t channel, const Cell& want) {
    // Both lookups use at(), so a pattern the import did not make throws and ends the test rather
    // than comparing stray memory.
    const Cell& c = r.tune.patterns.at(pattern).at(row, channel);
    SCOPED_TRACE(testing::Message() << "tune pattern " << pattern << " row " << row << " channel " << channel);
    EXPECT_EQ(c.period, want.period);
    EXPECT_EQ(c.sample, want.sample);
    EXPECT_EQ(c.effect, want.effect);
    EXPECT_EQ(c.param, want.param);
}

// One expected entry of the import report. An n of 0 asks that the message be absent or counted
// zero times.
struct Count {
    const char* bucket;  // "converted", "approximated", "dropped"
    std::string what;
    unsigned n;
};

// Any name other than the first two picks the dropped map, so a misspelt bucket would look there.
// The result refers into the report, which must outlive it.
const std::map<std::string, unsigned>& bucket(const ImportReport& r, const std::string& name) {
    return name == "converted" ? r.converted : name == "approximated" ? r.approximated : r.dropped;
}

// Reading a row sets the tick counter to the speed; every other tick lowers it.
bool read_a_row(test::Player& p) { return p.seq().tick_counter == p.seq().speed; }

// The ticks each row lasts, row by row as the player reads them, for the
// first `rows` rows.
std::vector<int> row_ticks(const TuneSpec& tune, size_t rows) {
    // A new entry is opened whenever a tick reads a row, and that same tick is counted in it. The
    // loop ends one row too far, when entry rows + 1 has just been opened with a single tick, and
    // that unfinished entry is taken off again.
    test::Player p(tune);
    std::vector<int> ticks{1};  // the start tick belongs to the first row
    while (ticks.size() <= rows) {
        p.tick();
        if (read_a_row(p)) ticks.push_back(0);
        ++ticks.back();
    }
    ticks.pop_back();
    return ticks;
}

// Where the song goes: (order position, row) of each row read, for `rows` rows.
std::vector<std::pair<int, int>> path(const TuneSpec& tune, size_t rows) {
    // The first pair is taken before any tick, because the player already stands on the first row
    // when it is built. Later pairs are added just when a row is read, so a long row still gives
    // one pair.
    test::Player p(tune);
    std::vector<std::pair<int, int>> out{{p.seq().status_order_position, p.seq().status_row}};
    while (out.size() < rows) {
        p.tick();
        if (read_a_row(p)) out.emplace_back(p.seq().status_order_position, p.seq().status_row);
    }
    return out;
}

// The step of `channel` at each tick of the `n`th row the player reads (row
// 0 is the first, which lasts a tick less).
std::vector<uint16_t> steps_in_row(const TuneSpec& tune, uint16_t channel, int n) {
    // The loop stops on the tick that reads row n, adding 1 for each row read. With n = 0 it does
    // not tick at all.
    test::Player p(tune);
    for (int row = 0; row < n;) {
        p.tick();
        row += read_a_row(p);
    }
    // The step at the reading tick comes first, then one for each tick until the next row is read.
    // A row at speed 4 thus gives four values: this one and three from the loop.
    std::vector<uint16_t> steps{p.channel(channel).step()};
    for (p.tick(); !read_a_row(p); p.tick()) steps.push_back(p.channel(channel).step());
    return steps;
}

// The period of `channel` at the last tick of each of the first `rows` rows.
std::vector<int> periods_at_row_ends(const TuneSpec& tune, uint16_t channel, size_t rows) {
    // The tick that reads a new row may already change the period, so the value is taken before
    // each tick and kept when that tick turns out to start a row. It is then the last period of
    // the row just ended.
    test::Player p(tune);
    std::vector<int> out;
    while (out.size() < rows) {
        const int before = p.channel(channel).period();
        p.tick();
        if (read_a_row(p)) out.push_back(before);
    }
    return out;
}

// Whole seconds of the tune's first pass through its order list, at the
// card's rate: what a render's length says.
double seconds_to_wrap(const TuneSpec& tune) {
    // The song must move forward until it wraps, since any step back, a jump included, ends the
    // count. Position and row are packed into one number, position above the low eight bits, so
    // (1, 0) is 256 and counts as later than (0, 63).
    test::Player p(tune);
    uint64_t frames = 0;
    for (int last = 0;;) {
        const int position = p.seq().status_order_position << 8 | p.seq().status_row;
        // An equal position is no wrap: it is the same row at its next tick.
        if (position < last) break;
        last = position;
        // The frames are added tick by tick from the player's current value, so a row at a slower
        // tempo counts at its real length.
        frames += p.seq().frames_per_tick;
        p.tick();
    }
    return double(frames) / test::sb_rate;
}

// One row of the table below: module() builds the file's bytes, check() looks at the imported
// tune, and counts lists report entries to compare. Entries of the report that are not listed are
// not looked at.
struct Case {
    const char* fault;
    std::function<std::vector<uint8_t>()> module;
    std::function<void(const ImportResult&)> check;
    std::vector<Count> counts;
};

}  // namespace

// Runs each case through write_mod and import_mod, so the importer sees real file bytes. Cell
// checks show what was written, and several cases also play the tune to see that timing, path or
// pitch comes out as the module's.
TEST(ModSong, OneModulePerFault) {
    const Case cases[] = {
        {"a note without a sample number strikes the channel's last sample, across patterns and jumps",
         [] {
             // Order 1 and order 3 both play pattern 1, so its first note is reached with two
             // different histories on channel 0.
             ModSpec m = song(4, {0, 1, 2, 1});
             at(m, 0, 0, 0) = note(428, 1);
             at(m, 0, 1, 0) = note(320, 0);             // sample 1 again
             at(m, 0, 2, 1) = note(320, 0);             // nothing before on channel 1: silent
             // Sets the channel to volume 10 with no note. Sample 1's own volume is 48, so the
             // next bare note has to carry the 10 itself.
             at(m, 0, 3, 0) = note(0, 0, 0xC, 10);
             at(m, 0, 4, 0) = note(428, 0);  // at the held volume 10: written as C
             at(m, 0, 5, 2) = note(428, 2);
             at(m, 0, 6, 2) = note(428, 0, 0xC, 30);    // its own volume: exact
             at(m, 1, 0, 0) = note(214, 0);             // reached after sample 1 and after sample 2
             // The sample here is 2, with volume 20, while the first way into pattern 1 held
             // sample 1 at volume 10. One cell cannot serve both.
             at(m, 2, 0, 0) = note(428, 2, 0xB, 3);     // jumps to position 3: pattern 1 again
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // No volume command is needed here: the channel still holds 48, which is what
             // striking sample 1 sets anyway.
             expect_cell(r, 0, 1, 0, tune_cell(320, 1));
             expect_cell(r, 0, 2, 1, tune_cell(320, 0));
             expect_cell(r, 0, 4, 0, tune_cell(428, 1, Effect::set_volume, 10));
             // Module channel 2 sits on tune channel 3. The cell's own volume 30 overrides
             // whatever was held, so nothing is lost.
             expect_cell(r, 0, 6, 3, tune_cell(428, 2, Effect::set_volume, 30));
             // Being right for the first path and not for the second is why one held-volume note
             // is counted as approximated and the one in pattern 0 as converted.
             expect_cell(r, 1, 0, 0, tune_cell(214, 1, Effect::set_volume, 10));  // the first path's sample and volume
         },
         {{"converted", "note without sample number", 2},
          {"converted", "note without sample number (no sample yet: silent)", 1},
          {"converted", "note without sample number (held volume)", 1},
          {"approximated", "note without sample number (held volume)", 1}}},
        {"a sample number without a note sets the sample's volume and lets the note sound on",
         [] {
             ModSpec m = song(4, {0});
             at(m, 0, 0, 0) = note(428, 1);
             at(m, 0, 1, 0) = note(0, 1);
             at(m, 0, 2, 0) = note(0, 1, 0xC, 12);
             // The cell's one effect place is taken by the slide, so the volume reset to 48 that
             // the sample number asks for has no room.
             at(m, 0, 3, 0) = note(0, 1, 0xA, 0x01);
             at(m, 0, 4, 0) = note(0, 2);  // another sample: it takes over at once
             at(m, 0, 5, 1) = note(0, 2);  // nothing sounds yet: only the volume
             return write_mod(m);
         },
         [](const ImportResult& r) {
             expect_cell(r, 0, 1, 0, tune_cell(0, 0, Effect::set_volume, 48));
             expect_cell(r, 0, 2, 0, tune_cell(0, 0, Effect::set_volume, 12));
             // The tune's slide parameter is a signed step: 0xFF is -1, one down, where the module
             // writes it as the low nibble of 01.
             expect_cell(r, 0, 3, 0, tune_cell(0, 0, Effect::volume_slide, 0xFF));
             expect_cell(r, 0, 4, 0, tune_cell(0, 2));
             expect_cell(r, 0, 5, 1, tune_cell(0, 0, Effect::set_volume, 20));
         },
         {{"converted", "sample number without note", 3},
          {"approximated", "sample number without note", 1},
          {"approximated", "sample number without note (another sample)", 1}}},
        {"channels go where each keeps its side: left, right, right, left in every four",
         [] {
             ModSpec m = song(8, {0});
             // The volume doubles as a mark: channel c carries volume c, so the check can tell
             // which module channel ended up where.
             for (uint16_t c = 0; c < 8; ++c) at(m, 0, 0, c) = note(428, 1, 0xC, static_cast<uint8_t>(c));
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // The map is indexed by module channel and gives the tune channel. Channels 2 and 3
             // of each four change places, and so do 6 and 7.
             EXPECT_EQ(r.report.channel_map, (std::vector<uint16_t>{0, 1, 3, 2, 4, 5, 7, 6}));
             EXPECT_EQ(r.report.padding_channels, 0);
             // Swapping pairs undoes itself, so the table reads the same in both directions.
             const uint8_t volume_on[] = {0, 1, 3, 2, 4, 5, 7, 6};  // tune channel t holds module channel volume_on[t]
             for (uint16_t t = 0; t < 8; ++t)
                 expect_cell(r, 0, 0, t, tune_cell(428, 1, Effect::set_volume, volume_on[t]));
         },
         {{"converted", "Cxx set volume", 8}}},
        {"odd channel counts get an empty channel that keeps every side",
         [] {
             ModSpec m = song(3, {0});
             for (uint16_t c = 0; c < 3; ++c) at(m, 0, 0, c) = note(428, 1, 0xC, static_cast<uint8_t>(10 + c));
             return write_mod(m);
         },
         [](const ImportResult& r) {
             EXPECT_EQ(r.tune.channels, 4);
             // Module channel 2 belongs on the right, like channel 1. Moving it to tune channel 3
             // keeps it there and leaves tune channel 2 empty as padding, which brings the count
             // to four.
             EXPECT_EQ(r.report.channel_map, (std::vector<uint16_t>{0, 1, 3}));
             EXPECT_EQ(r.report.padding_channels, 1);
             expect_cell(r, 0, 0, 2, Cell{});
             expect_cell(r, 0, 0, 3, tune_cell(428, 1, Effect::set_volume, 12));
         },
         {{"converted", "Cxx set volume", 3}}},
        {"only the patterns the song names are kept, numbered in order of first use",
         [] {
             ModSpec m = song(4, {0});
             // song() has already added one pattern, so the list is emptied to let the loop below
             // number its patterns from 0.
             m.patterns.clear();
             std::vector<uint8_t> orders;
             for (uint8_t i = 0; i < 42; ++i) orders.push_back(static_cast<uint8_t>(44 - i));  // 44 down to 3
             orders.push_back(44);
             m.orders = orders;
             // Patterns 0, 1 and 2 are written to the file but not named by the orders. The volume
             // in the first cell marks each pattern with its module number.
             for (int p = 0; p < 45; ++p) {
                 m.add_pattern();
                 at(m, p, 0, 0) = note(0, 0, 0xC, static_cast<uint8_t>(p));
             }
             return write_mod(m);
         },
         [](const ImportResult& r) {
             ASSERT_EQ(r.tune.patterns.size(), 42u);
             ASSERT_EQ(r.tune.orders.size(), 43u);
             for (uint8_t i = 0; i < 42; ++i) {
                 EXPECT_EQ(r.tune.orders[i], i);
                 // Tune pattern i must hold module pattern 44 - i: 0 holds 44, the first named,
                 // and 41 holds 3.
                 expect_cell(r, i, 0, 0, tune_cell(0, 0, Effect::set_volume, static_cast<uint8_t>(44 - i)));
             }
             // The last order names pattern 44 again. It must reuse tune pattern 0 and not add a
             // 43rd pattern.
             EXPECT_EQ(r.tune.orders[42], 0);
             EXPECT_EQ(r.report.unused_patterns, 3u);
         },
         {{"converted", "Cxx set volume", 42}}},
        {"a row's jumps and breaks act once, the last leading: a break after a jump names its row",
         [] {
             // The three rows link up: pattern 0 row 0 leads to pattern 2 row 10, whose break goes
             // past the end of the orders to pattern 0 row 20, which jumps to pattern 1.
             ModSpec m = song(4, {0, 1, 2});
             at(m, 0, 0, 2) = fx(0xB, 2);      // ours would act on the break (channel 3 goes to 2) first
             at(m, 0, 0, 3) = fx(0xD, 0x10);
             at(m, 2, 10, 0) = fx(0xD, 0x05);  // the last break row counts
             at(m, 2, 10, 1) = fx(0xD, 0x20);
             at(m, 0, 20, 0) = fx(0xD, 0x30);  // a jump after a break goes to row 0
             at(m, 0, 20, 1) = fx(0xB, 1);
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // The jump and break have traded channels so that the jump is acted on first. The
             // break then moves on by one position, so a jump to 1 followed by a break to row 10
             // lands on position 2, row 10.
             expect_cell(r, 0, 0, 2, tune_cell(0, 0, Effect::position_jump, 1));  // the position before 2
             // The module's break parameter is two decimal digits in nibbles: 0x10 means row 10,
             // and the tune holds plain 10.
             expect_cell(r, 0, 0, 3, tune_cell(0, 0, Effect::pattern_break, 10));
             expect_cell(r, 2, 10, 0, Cell{});
             expect_cell(r, 2, 10, 1, tune_cell(0, 0, Effect::pattern_break, 20));
             expect_cell(r, 0, 20, 0, Cell{});
             expect_cell(r, 0, 20, 1, tune_cell(0, 0, Effect::position_jump, 1));
             // Playing the tune shows all three merged rows at work, the wrap from position 2 to
             // position 0 at row 20 included.
             EXPECT_EQ(path(r.tune, 5), (std::vector<std::pair<int, int>>{{0, 0}, {2, 10}, {0, 20}, {1, 0}, {1, 1}}));
         },
         {{"converted", "Bxx/Dxx: several in one row, merged", 3}, {"converted", "Dxy pattern break", 4}}},
        {"900 uses the channel's last offset again",
         [] {
             ModSpec m = song(4, {0});
             // The resize fills the rest with zeros and makes the data longer than the 32,000-byte
             // offset, so the offset has a place to point to.
             m.samples[0].data.resize(40000);
             at(m, 0, 0, 0) = note(428, 1, 0x9, 0x7D);  // 32,000 bytes: 32 of ours
             at(m, 0, 8, 0) = note(428, 1, 0x9, 0x00);
             at(m, 0, 8, 1) = note(428, 1, 0x9, 0x00);  // no offset before: the start
             // This offset comes after both 900 cells, so it must not change what they use. It
             // counts as converted although its cell ends up empty.
             at(m, 0, 9, 0) = note(0, 0, 0x9, 0x10);    // without a note: only remembered
             return write_mod(m);
         },
         [](const ImportResult& r) {
             expect_cell(r, 0, 8, 0, tune_cell(428, 1, Effect::sample_offset, 32));
             expect_cell(r, 0, 8, 1, tune_cell(428, 1));
             expect_cell(r, 0, 9, 0, Cell{});
         },
         {{"converted", "9xx sample offset", 2}, {"converted", "900 sample offset (the last one again)", 2}}},
        {"a pattern delay lengthens its row by a speed change the next row undoes",
         [] {
             ModSpec m = song(4, {0});
             // Sets the speed to 3 for the rows that follow. The first row lasts a tick less in
             // our player, hence the 2 that starts the expected tick list.
             at(m, 0, 0, 0) = note(428, 1, 0xF, 3);
             // A delay of 4 plays the row five times over, so 5 * 3 = 15 ticks.
             at(m, 0, 2, 1) = fx(0xE, 0xE4);  // 5 × 3 ticks
             // Fills the row's effects so that the speed can be set back in just one place, the
             // cell that the next line overwrites without an effect.
             for (uint16_t c = 0; c < 4; ++c) at(m, 0, 3, c).effect = 0xC, at(m, 0, 3, c).param = 40;
             at(m, 0, 3, 2) = note(428, 1);  // the only free cell
             at(m, 0, 5, 0) = fx(0xE, 0xE8);  // 9 × 3 ticks, while the next row sets its own speed
             at(m, 0, 6, 0) = fx(0xF, 4);
             // 16 * 4 = 64 ticks, while a speed can go no higher than 31. Parameters from 32 up
             // are read as a tempo.
             at(m, 0, 9, 0) = fx(0xE, 0xEF);   // 16 × 4 ticks: more than a row of ours, so a slower tempo
             at(m, 0, 12, 0) = fx(0xE, 0xE1);  // the last of a row's delays counts
             at(m, 0, 12, 1) = fx(0xE, 0xE2);
             return write_mod(m);
         },
         [](const ImportResult& r) {
             expect_cell(r, 0, 2, 1, tune_cell(0, 0, Effect::set_speed_or_tempo, 15));
             // Module channel 2 lies on tune channel 3, and the note there takes the command that
             // brings back speed 3 in its free effect place.
             expect_cell(r, 0, 3, 3, tune_cell(428, 1, Effect::set_speed_or_tempo, 3));
             expect_cell(r, 0, 5, 0, tune_cell(0, 0, Effect::set_speed_or_tempo, 27));
             // 21 ticks at tempo 41 last as long as 21 * 125 / 41 = 64.02 ticks at tempo 125.
             // Speed and tempo share one effect, so they take two cells here and two more to set
             // them back in row 10.
             expect_cell(r, 0, 9, 0,
                         tune_cell(0, 0, Effect::set_speed_or_tempo, 21));  // 21 ticks at tempo 41: 64.02 of 125
             expect_cell(r, 0, 9, 1, tune_cell(0, 0, Effect::set_speed_or_tempo, 41));
             expect_cell(r, 0, 10, 0, tune_cell(0, 0, Effect::set_speed_or_tempo, 4));
             expect_cell(r, 0, 10, 1, tune_cell(0, 0, Effect::set_speed_or_tempo, 125));
             // The first of the two delays does nothing in the module, so its cell is emptied. The
             // second gives (2 + 1) * 4 = 12 ticks.
             expect_cell(r, 0, 12, 0, Cell{});
             expect_cell(r, 0, 12, 1, tune_cell(0, 0, Effect::set_speed_or_tempo, 12));
             const auto ticks = row_ticks(r.tune, 14);
             // Row 6 has 4 ticks and not 3 because its own speed command stands, and no command
             // setting the speed back to 3 is placed over it.
             EXPECT_EQ(ticks, (std::vector<int>{2, 3, 15, 3, 3, 27, 4, 4, 4, 21, 4, 4, 12, 4}));
         },
         {{"approximated", "EEy pattern delay", 4},
          {"dropped", "EEy pattern delay", 0},
          {"converted", "EEy pattern delay (none, or one before another in its row)", 1},
          {"converted", "Fxx set speed", 2}}},
        {"a pattern loop over a whole pattern repeats its order entry; jumps land where their positions went",
         [] {
             ModSpec m = song(4, {0, 1, 2});
             at(m, 0, 0, 1) = fx(0xE, 0x60);
             // A loop count of 2 means two more passes after the first, three in all.
             at(m, 0, 63, 1) = fx(0xE, 0x62);  // rows 0..63 three times
             at(m, 2, 0, 0) = fx(0xB, 1);      // back to pattern 1
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // The whole pattern repeats, so the order entry is repeated and no new pattern is
             // needed.
             EXPECT_EQ(r.tune.orders, (std::vector<uint8_t>{0, 0, 0, 1, 2}));
             // Pattern 1 stood at position 1 and now stands at 3, after the two added entries, so
             // the jump's target moves with it.
             expect_cell(r, 2, 0, 0, tune_cell(0, 0, Effect::position_jump, 3));
         },
         {{"converted", "E6y pattern loop (by pattern copies)", 1},
          {"dropped", "E6y extended command", 0},
          {"converted", "Bxx position jump", 1}}},
        {"loops over some rows play copies of their pattern that break back to the loop's start",
         [] {
             // Two loops in one pattern need the pattern to be entered four times: once for the
             // first loop's repeat, twice for the second's, and once to play on.
             ModSpec m = song(4, {0});
             at(m, 0, 4, 2) = fx(0xE, 0x60);
             at(m, 0, 5, 2) = fx(0xE, 0x61);  // rows 4..5 twice
             at(m, 0, 8, 2) = fx(0xE, 0x60);
             at(m, 0, 9, 2) = fx(0xE, 0x62);  // rows 8..9 three times
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // Pattern 0 stays the original and comes last. Copy 1 sends the song back to row 4,
             // and copy 2, used twice, back to row 8.
             EXPECT_EQ(r.tune.orders, (std::vector<uint8_t>{1, 2, 2, 0}));
             ASSERT_EQ(r.tune.patterns.size(), 3u);
             // The break takes the cell of the loop command itself, module channel 2, which is no
             // longer needed.
             expect_cell(r, 1, 5, 3, tune_cell(0, 0, Effect::pattern_break, 4));
             expect_cell(r, 2, 9, 3, tune_cell(0, 0, Effect::pattern_break, 8));
             // The original has lost its loop commands, so its pass runs through row 9 and on.
             expect_cell(r, 0, 9, 3, Cell{});
             std::vector<std::pair<int, int>> want;
             // Rows 0 to 5 play at position 0, then 4 to 9 at position 1, where the first loop is
             // done and the second one's first pass ends.
             for (int row = 0; row <= 5; ++row) want.emplace_back(0, row);
             for (int row = 4; row <= 9; ++row) want.emplace_back(1, row);
             want.insert(want.end(), {{2, 8}, {2, 9}, {3, 8}, {3, 9}, {3, 10}, {3, 11}});
             EXPECT_EQ(path(r.tune, want.size()), want);
         },
         {{"converted", "E6y pattern loop (by pattern copies)", 2}}},
        {"a loop inside another is not carried, and counted",
         [] {
             // The loop on channel 1, rows 8 to 10, lies wholly inside the one on channel 0, rows
             // 0 to 20. Both are dropped, so the orders stay as they were.
             ModSpec m = song(4, {0, 1});
             at(m, 0, 0, 0) = fx(0xE, 0x60);
             at(m, 0, 8, 1) = fx(0xE, 0x60);
             at(m, 0, 10, 1) = fx(0xE, 0x61);
             at(m, 0, 20, 0) = fx(0xE, 0x61);
             return write_mod(m);
         },
         [](const ImportResult& r) {
             EXPECT_EQ(r.tune.orders, (std::vector<uint8_t>{0, 1}));
         },
         {{"dropped", "E6y pattern loop", 2}}},
        {"a pattern delay longer than our rows gets fewer, longer ticks, its slides steeper, all set back after",
         [] {
             ModSpec m = song(4, {0});
             // Starts at volume 10 so that the long slide upwards has room to be heard.
             at(m, 0, 0, 0) = note(428, 1, 0xC, 10);
             at(m, 0, 8, 1) = fx(0xE, 0xEF);  // 16 × 6 = 96 ticks: 1.92 s
             at(m, 0, 8, 0) = fx(0xA, 0x10);  // louder all the while
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // 30 * 125 / 39 gives 96.15 ticks of tempo 125, close to the 96 asked for.
             expect_cell(r, 0, 8, 1, tune_cell(0, 0, Effect::set_speed_or_tempo, 30));  // 30 ticks at tempo 39: 1.923 s
             expect_cell(r, 0, 8, 2, tune_cell(0, 0, Effect::set_speed_or_tempo, 39));
             // One step a tick for 96 ticks, spread over 30, would be 3.2 a tick, and the
             // parameter holds whole steps, so 3.
             expect_cell(r, 0, 8, 0, tune_cell(0, 0, Effect::volume_slide, 3));  // 96 ticks' worth in 30
             expect_cell(r, 0, 9, 0, tune_cell(0, 0, Effect::set_speed_or_tempo, 6));
             expect_cell(r, 0, 9, 1, tune_cell(0, 0, Effect::set_speed_or_tempo, 125));
             // 64 rows of 6 ticks and 90 more at 50 ticks a second, less our first row's one tick.
             EXPECT_NEAR(seconds_to_wrap(r.tune), (64 * 6 + 90 - 1) / 50.0, 0.01);
         },
         {{"approximated", "EEy pattern delay", 1}, {"dropped", "EEy pattern delay", 0}}},
        {"a pattern delay longer than our longest row goes on in copies of its pattern, sliding all the while",
         [] {
             // Even 31 ticks at tempo 32, the longest row, last just 121 ticks of tempo 125. The
             // delay asks for 240, so a single row cannot hold it.
             ModSpec m = song(4, {0});
             at(m, 0, 0, 0) = fx(0xF, 15);
             at(m, 0, 2, 0) = fx(0xE, 0xEF);            // 240 ticks: 4.8 s
             at(m, 0, 2, 1) = note(428, 1, 0xA, 0x01);  // fading all the while
             // This note belongs to the row after the delay. It must wait until the extra rows are
             // over, so the copies may not carry it.
             at(m, 0, 3, 3) = note(320, 1);
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // Three rows of 25 ticks at tempo 39, 80.13 ticks of 125 each: the row, then twice a copy's next row.
             EXPECT_EQ(r.tune.orders, (std::vector<uint8_t>{1, 1, 0}));
             ASSERT_EQ(r.tune.patterns.size(), 2u);
             for (const size_t pattern : {0, 1}) {
                 expect_cell(r, pattern, 2, 0, tune_cell(0, 0, Effect::set_speed_or_tempo, 25));
                 // 0xFD is -3: a fade of one a tick over 80 ticks, divided among 25.
                 expect_cell(r, pattern, 2, 1, tune_cell(428, 1, Effect::volume_slide, 0xFD));  // 80 ticks' worth in 25
                 expect_cell(r, pattern, 2, 2, tune_cell(0, 0, Effect::set_speed_or_tempo, 39));
             }
             // The copy's row 3 serves as a further stretch of the delay, then breaks to row 3 of
             // the next position. After the second copy that is the original, where row 3 sounds
             // for real.
             expect_cell(r, 1, 3, 0, tune_cell(0, 0, Effect::pattern_break, 3));
             expect_cell(r, 1, 3, 1, tune_cell(0, 0, Effect::volume_slide, 0xFD));  // no note struck again
             expect_cell(r, 1, 3, 2, Cell{});
             expect_cell(r, 1, 3, 3, Cell{});
             // Speed and tempo go back in the original's row 3, the first row after the delay.
             // Done in the copies, it would cut the delay short.
             expect_cell(r, 0, 3, 0, tune_cell(0, 0, Effect::set_speed_or_tempo, 15));
             expect_cell(r, 0, 3, 1, tune_cell(0, 0, Effect::set_speed_or_tempo, 125));
             // The delay takes up (0, 2), (0, 3) and (1, 3). The row the module plays next is (2,
             // 3).
             EXPECT_EQ(path(r.tune, 7),
                       (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {2, 4}}));
             // 64 rows of 15 ticks and 225 more at 50 ticks a second, less our first row's one tick.
             EXPECT_NEAR(seconds_to_wrap(r.tune), (64 * 15 + 225 - 1) / 50.0, 0.02);
         },
         {{"approximated", "EEy pattern delay (in pattern copies)", 1},
          {"approximated", "EEy pattern delay (longer than any row)", 0},
          {"dropped", "EEy pattern delay", 0}}},
        {"a long pattern delay goes to copies though its pattern also stands at a position the song never plays",
         [] {
             // Pattern 0 stands at positions 0 and 2, but the jump in pattern 1 sends the song
             // back before 2 is reached.
             ModSpec m = song(4, {0, 1, 0});
             at(m, 0, 0, 0) = fx(0xF, 15);
             at(m, 0, 2, 0) = fx(0xE, 0xEF);
             at(m, 1, 0, 0) = fx(0xB, 0);  // back to the start: position 2 is never reached
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // Both places of pattern 0 are widened to copy, copy, original, even the one that is
             // not played. The jump still leads to position 0, where the first copy now begins,
             // and the delay is counted once.
             EXPECT_EQ(r.tune.orders, (std::vector<uint8_t>{2, 2, 0, 1, 2, 2, 0}));
             expect_cell(r, 1, 0, 0, tune_cell(0, 0, Effect::position_jump, 0));
         },
         {{"approximated", "EEy pattern delay (in pattern copies)", 1}}},
        {"a pattern delay longer than our longest row is cut to it where no copy fits the pattern window, and counted "
         "so",
         [] {
             ModSpec m = song(4, {0});
             m.orders.clear();
             // Names patterns 1 to 41 in turn. Pattern 0 is already there from song() and goes
             // last, so it becomes tune pattern 41.
             for (uint8_t p = 1; p < 42; ++p) m.orders.push_back(p), m.add_pattern();
             m.orders.push_back(0);  // 42 patterns: the window is full
             at(m, 0, 0, 0) = fx(0xF, 15);
             at(m, 0, 2, 0) = fx(0xE, 0xEF);
             return write_mod(m);
         },
         [](const ImportResult& r) {
             ASSERT_EQ(r.tune.patterns.size(), 42u);
             // The longest row there is: top speed 31 and lowest tempo 32, about 121 of the 240
             // ticks wanted.
             expect_cell(r, 41, 2, 0, tune_cell(0, 0, Effect::set_speed_or_tempo, 31));
             expect_cell(r, 41, 2, 1, tune_cell(0, 0, Effect::set_speed_or_tempo, 32));
         },
         {{"approximated", "EEy pattern delay (longer than any row)", 1}}},
        {"arpeggio nibbles go where the row's speed makes our ticks play them",
         [] {
             ModSpec m = song(4, {0});
             // The speed is 4 for row 1. Rows 2 and 3 set 5 and 6 from another channel, so the
             // same arpeggio is tried at three speeds.
             at(m, 0, 0, 0) = note(428, 1, 0xF, 4);
             at(m, 0, 1, 0) = fx(0x0, 0x47);
             at(m, 0, 2, 0) = fx(0x0, 0x47);
             at(m, 0, 2, 1) = fx(0xF, 5);
             at(m, 0, 3, 0) = fx(0x0, 0x47);
             at(m, 0, 3, 1) = fx(0xF, 6);
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // At speed 4 the module plays note, 4, 7, note. The parameter 0x07 gives up the 4 and
             // lets the other three ticks agree.
             expect_cell(r, 0, 1, 0, tune_cell(0, 0, Effect::arpeggio, 0x07));
             // At speed 5 the module plays note, 4, 7, note, 4. Here the 7 is given up and four
             // ticks agree.
             expect_cell(r, 0, 2, 0, tune_cell(0, 0, Effect::arpeggio, 0x40));
             // At speed 6 all ticks can be met, but with the two nibbles in the opposite order to
             // the module's 0x47.
             expect_cell(r, 0, 3, 0, tune_cell(0, 0, Effect::arpeggio, 0x74));
             // A module player's ticks: the note, 4 and 7 half steps up, and again.
             const uint16_t module[3] = {test::step_of(428), test::step_of(339), test::step_of(285)};
             struct Row {
                 int row, speed, agree;  // ticks of ours that play the module's pitch; the rest keep the note
             };
             for (const Row& w : {Row{1, 4, 3}, Row{2, 5, 4}, Row{3, 6, 6}}) {
                 const auto steps = steps_in_row(r.tune, 0, w.row);
                 ASSERT_EQ(steps.size(), size_t(w.speed)) << "row " << w.row;
                 int agree = 0;
                 // Compares the steps the player really uses with the module's cycle of three, and
                 // adds 1 for each tick that matches.
                 for (int t = 0; t < w.speed; ++t) agree += steps[t] == module[t % 3];
                 EXPECT_EQ(agree, w.agree) << "row " << w.row << " at speed " << w.speed;
             }
         },
         {{"approximated", "0xy arpeggio", 2}, {"converted", "0xy arpeggio", 1}}},
        {"a note without a sample number starts at the volume the channel holds",
         [] {
             ModSpec m = song(4, {0});
             at(m, 0, 0, 0) = note(428, 1);             // volume 48
             at(m, 0, 1, 0) = fx(0xA, 0x02);            // 5 ticks of -2: 38
             // No sample number, so the note starts at the held 38 and not at sample 1's 48.
             // Dropping the tremolo frees the effect place for that volume.
             at(m, 0, 2, 0) = note(320, 0, 0x7, 0x44);  // a tremolo, dropped: its cell takes the volume
             at(m, 0, 3, 0) = fx(0xE, 0xA3);            // 41
             at(m, 0, 4, 0) = note(428, 0, 0xA, 0x01);  // its own slide, from 48 here
             return write_mod(m);
         },
         [](const ImportResult& r) {
             expect_cell(r, 0, 2, 0, tune_cell(320, 1, Effect::set_volume, 38));
             // The slide fills the effect place, so the held 41 cannot be written. The note begins
             // at 48, which makes it the approximated one.
             expect_cell(r, 0, 4, 0, tune_cell(428, 1, Effect::volume_slide, 0xFF));
         },
         {{"converted", "note without sample number (held volume)", 1},
          {"approximated", "note without sample number", 1},
          {"dropped", "7xy tremolo", 1}}},
        {"notes beyond the table play resampled copies of their samples an octave or two away",
         [] {
             ModSpec m = song(4, {0});
             at(m, 0, 0, 0) = note(57, 1);    // an octave above B-3
             at(m, 0, 1, 0) = note(60, 0);    // the same sample again: the same copy
             at(m, 0, 2, 1) = note(1712, 2);  // an octave below C-1
             at(m, 0, 3, 1) = note(20, 2);    // beyond two octaves: still moved
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // Twice 57 is 114, and the nearest period in the table is 113. The copy in slot 3
             // sounds an octave higher, which makes up for the doubled period.
             expect_cell(r, 0, 0, 0, tune_cell(113, 3));
             expect_cell(r, 0, 1, 0, tune_cell(120, 3));
             expect_cell(r, 0, 2, 1, tune_cell(856, 4));
             // Two octaves turn period 20 into 80, still beyond the table's last 113. It is set to
             // 113 on the two-octave copy and counted as a moved note.
             expect_cell(r, 0, 3, 1, tune_cell(113, 5));
             // An octave up halves the 64 bytes to 32, an octave down doubles them to 128, and two
             // octaves up leave 16.
             const size_t sizes[] = {32, 128, 16};  // of 64 bytes each
             for (size_t i = 0; i < 3; ++i) {
                 ASSERT_TRUE(r.tune.samples[2 + i].has_value()) << "slot " << 3 + i;
                 EXPECT_EQ(r.tune.samples[2 + i]->data.size(), sizes[i]) << "slot " << 3 + i;
                 EXPECT_EQ(r.tune.samples[2 + i]->loop_start, 0u) << "slot " << 3 + i;
             }
             // Four notes but three copies, as the two notes of sample 1 share theirs.
             EXPECT_EQ(r.report.octave_copies, 3u);
             EXPECT_EQ(r.report.moved_notes, 1u);
         },
         {{"approximated", "note beyond the table (a resampled copy)", 4}}},
        {"slides and vibrato on a note played from a resampled copy move our period as far in pitch",
         [] {
             ModSpec m = song(4, {0});
             struct Put {
                 uint16_t row, channel;
                 ModCell cell;
             };
             for (const Put& p :
                  {Put{0, 0, note(57, 1, 0x2, 0x03)},  // an octave up: our period is twice the module's
                   Put{1, 0, fx(0x4, 0x45)}, Put{2, 0, fx(0x4, 0x39)},  // depth 18 is more than a nibble holds
                   Put{3, 0, note(0, 2)},                               // another sample goes on from its own copy
                   Put{0, 1, note(1712, 2, 0x1, 0x04)},                 // an octave down: half the module's
                   Put{1, 1, fx(0x4, 0x83)}, Put{2, 1, fx(0x2, 0x03)}}) {
                 at(m, 0, p.row, p.channel) = p.cell;
             }
             return write_mod(m);
         },
         [](const ImportResult& r) {
             struct Want {
                 uint16_t row, channel;
                 // Slot 5 in row 3 is sample 2 an octave up. Slot 4 is also made from sample 2 but
                 // an octave down, so channel 0 cannot use it.
                 Cell cell;
             };
             for (const Want& w : {Want{0, 0, tune_cell(113, 3, Effect::slide_down, 6)},
                                   Want{1, 0, tune_cell(0, 0, Effect::vibrato, 0x4A)},
                                   Want{2, 0, tune_cell(0, 0, Effect::vibrato, 0x3F)}, Want{3, 0, tune_cell(0, 5)},
                                   Want{0, 1, tune_cell(856, 4, Effect::slide_up, 2)},
                                   Want{1, 1, tune_cell(0, 0, Effect::vibrato, 0x82)},
                                   Want{2, 1, tune_cell(0, 0, Effect::slide_down, 2)}}) {
                 expect_cell(r, 0, w.row, w.channel, w.cell);
             }
             ASSERT_TRUE(r.tune.samples[4].has_value());
             EXPECT_EQ(r.tune.samples[4]->data.size(), 32u);  // sample 2 an octave up
         },
         {{"converted", "4xy vibrato", 1}, {"approximated", "4xy vibrato", 2}}},
        {"a glide between notes beyond the table follows the module's pitch on the copy, past the table's end",
         [] {
             ModSpec m = song(4, {0});
             at(m, 0, 0, 0) = note(107, 1);            // C-4: 214 on a copy an octave up
             // Five sliding ticks of 2 make 10 a row. The third row would reach 77 but a glide
             // stops at its target, 80.
             at(m, 0, 1, 0) = note(80, 0, 0x3, 0x02);  // 10 a row: 97, 87, 80
             at(m, 0, 2, 0) = fx(0x3, 0x00);
             at(m, 0, 3, 0) = fx(0x3, 0x00);
             return write_mod(m);
         },
         [](const ImportResult& r) {
             const int module[] = {107, 97, 87, 80};
             const auto ours = periods_at_row_ends(r.tune, 0, 4);
             // The copy sounds an octave higher, so its period has to be twice the module's. The
             // slack of 6 covers slides in whole steps.
             for (size_t row = 0; row < 4; ++row) EXPECT_NEAR(ours[row], 2 * module[row], 6) << "row " << row;
         },
         {{"approximated", "3xx tone portamento", 3}}},
        {"a note beyond the table with no slot free for a copy is moved, and counted",
         [] {
             ModSpec m = song(4, {0});
             // Samples 3 to 31 hold no data, yet being named by notes is enough to keep their
             // slots from being used for copies.
             for (uint8_t n = 3; n <= 31; ++n) at(m, 0, n, 2) = note(428, n);  // every slot named
             at(m, 0, 0, 0) = note(57, 1);
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // With no copy to play, the note stays on sample 1 and takes the table's last period,
             // 113, and so sounds about an octave lower.
             expect_cell(r, 0, 0, 0, tune_cell(113, 1));
             EXPECT_EQ(r.report.moved_notes, 1u);
             EXPECT_EQ(r.report.octave_copies, 0u);
         },
         {}},
        {"tone portamento and fine slides become slides that follow the module's pitch, row by row",
         [] {
             ModSpec m = song(4, {0});
             at(m, 0, 0, 0) = note(428, 1);
             at(m, 0, 1, 0) = note(320, 0, 0x3, 0x10);  // 5 ticks of 16 a row: 348, then 320
             at(m, 0, 2, 0) = fx(0x3, 0x00);
             at(m, 0, 3, 0) = fx(0x3, 0x00);  // there: nothing to do
             at(m, 0, 4, 0) = fx(0x5, 0x02);  // only the volume slide is left
             at(m, 0, 5, 0) = fx(0xE, 0x2C);  // 12 down at once: 2 a tick here
             return write_mod(m);
         },
         [](const ImportResult& r) {
             // The target note is not struck again, so the cell holds a slide alone. Ours moves on
             // all 6 ticks: 6 * 13 = 78 takes 428 to 350, near the module's 348.
             expect_cell(r, 0, 1, 0, tune_cell(0, 0, Effect::slide_up, 13));
             // Of the 30 left, 6 * 5 takes the period from 350 to 320 exactly, so the earlier
             // rounding does not pile up.
             expect_cell(r, 0, 2, 0, tune_cell(0, 0, Effect::slide_up, 5));
             expect_cell(r, 0, 3, 0, Cell{});
             expect_cell(r, 0, 4, 0, tune_cell(0, 0, Effect::volume_slide, 0xFE));
             // The fine slide's 12 is spread over the row's six ticks, so the row ends at 332 as
             // in the module.
             expect_cell(r, 0, 5, 0, tune_cell(0, 0, Effect::slide_down, 2));
             const int module[] = {428, 348, 320, 320, 320, 332};
             const auto ours = periods_at_row_ends(r.tune, 0, 6);
             for (size_t row = 0; row < 6; ++row) EXPECT_NEAR(ours[row], module[row], 3) << "row " << row;
         },
         {{"approximated", "3xx tone portamento", 3},
          {"approximated", "5xy tone portamento + volume slide", 1},
          {"approximated", "E2y fine portamento down", 1},
          {"dropped", "3xx tone portamento", 0}}},
    };
    // The trace names the case in any failure, and the checks that do not abort let the later
    // cases still run.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault);
        const ImportResult r = import_mod(k.module());
        k.check(r);
        for (const Count& c : k.counts) {
            const auto& b = bucket(r.report, c.bucket);
            const auto it = b.find(c.what);
            // A message missing from the report counts as 0, so a count of 0 can be asked for
            // without the entry being there.
            EXPECT_EQ(it == b.end() ? 0u : it->second, c.n) << c.bucket << ": " << c.what;
        }
    }
}

// The limit of 42 applies to patterns the orders name. After the last order is taken off, the file
// still holds 43 patterns but uses 42, and the import goes through.
TEST(ModSong, RefusesOnlyWhenTheUsedPatternsDoNotFit) {
    ModSpec m = song(4, {0});
    m.patterns.clear();
    m.orders.clear();
    for (uint8_t p = 0; p < 43; ++p) m.orders.push_back(p), m.add_pattern();
    EXPECT_THROW(import_mod(write_mod(m)), ImportError);
    m.orders.pop_back();
    EXPECT_EQ(import_mod(write_mod(m)).tune.patterns.size(), 42u);
}

TEST(ModSong, ReportsCutOrMissingSampleData) {
    ModSpec m = song(4, {0});
    // Sample data closes the file, sample 1 and then sample 2, 64 bytes each. Cutting bytes off
    // the end therefore hits sample 2 first.
    const std::vector<uint8_t> whole = write_mod(m);
    struct Cut {
        size_t bytes_off;
        unsigned samples;
        size_t missing;
    };
    // A cut of 100 takes all 64 bytes of sample 2 and 36 of sample 1: two short samples, 100 bytes
    // missing. A cut of 64 stops exactly between them, so sample 1 stays whole.
    for (const Cut& c : {Cut{0, 0, 0}, Cut{10, 1, 10}, Cut{64, 1, 64}, Cut{100, 2, 100}, Cut{128, 2, 128}}) {
        SCOPED_TRACE(c.bytes_off);
        const std::vector<uint8_t> bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.bytes_off));
        const ImportReport r = import_mod(bytes).report;
        EXPECT_EQ(r.short_samples, c.samples);
        EXPECT_EQ(r.missing_sample_bytes, c.missing);
    }
}

// A module with one channel sounding at a time: each module channel must
// sound on its usual side, left for 0 and 3 of every four, right for 1 and 2.
TEST(ModSong, EachChannelSoundsOnItsUsualSide) {
    // Covers an odd count, which needs a padding channel, and eight channels, where the order of
    // sides repeats.
    struct Layout {
        uint16_t channels;
        std::vector<int> side;  // 0 = a frame's first (left) byte, 1 = its second
    };
    for (const Layout& l : {Layout{1, {0}}, Layout{3, {0, 1, 1}}, Layout{4, {0, 1, 1, 0}}, Layout{8, {0, 1, 1, 0, 0, 1, 1, 0}}}) {
        for (uint16_t k = 0; k < l.channels; ++k) {
            SCOPED_TRACE(testing::Message() << l.channels << " channels, channel " << k);
            ModSpec m = song(l.channels, {0});
            at(m, 0, 0, k) = note(428, 1);
            // Goes the whole way from module bytes through import and tune image to rendered
            // sound, so a mistake in the channel map at any stage would show.
            const auto image = write_tune(import_mod(write_mod(m)).tune);
            const auto out = render_tune(image, platform::CardConfig::Model::sound_blaster_pro,
                                         StopRule{.frames = 8000, .seconds = 0, .loops = 0, .longest_seconds = 0});
            ASSERT_EQ(out.channels, 2);
            size_t moves[2] = {0, 0};
            // Counts, for each side, how often a byte differs from the same side's byte one frame
            // before. It starts at 2 because the first frame has none before it.
            for (size_t i = 2; i + 1 < out.bytes.size(); i += 2) {
                for (int s = 0; s < 2; ++s) moves[s] += out.bytes[i + s] != out.bytes[i + s - 2];
            }
            // The square wave keeps its own side moving, while the other must hold one value
            // throughout, so that even a faint leak would fail.
            EXPECT_GT(moves[l.side[k]], 100u);
            EXPECT_EQ(moves[1 - l.side[k]], 0u);
        }
    }
}
