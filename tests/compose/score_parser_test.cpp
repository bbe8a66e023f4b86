/*
 * Feeds score text to parse_score and checks the Score it returns, the warnings it collects and
 * the ScoreError it throws. Most tests start from tiny_score and alter it by text replacement, so
 * its wording and its line and column layout are part of the expectations: moving a line means
 * updating the positions below. The last test damages the same text at random and accepts either a
 * usable score or a ScoreError, compiling some of the scores that parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "compose/compile_score.h"
#include "compose/score_parser.h"

using namespace melovra;
using namespace melovra::compose;

namespace {

// Two instruments, two patterns, every column form of a cell.
constexpr const char* tiny_score = R"(; a tiny score
title "Tiny"   ; the title
channels 2

instrument 2 "Bass"
  base C-1 length 0.25 volume 48
  layer saw semi -12 lowpass 900 q 2 sweep 300 0.1
  amp 0 0.2 0.5 0.05
end

instrument 1 "Pad; soft"
  length 0.5 loop 0.2 0.05 seed 9
  layer square pw 0.3 cents -7 level 0.5
  layer noise level 0.1 highpass 3000 delay 0.01
  master lowpass 2000
end

pattern verse
00 | C-1 02 C30 | C#2 01 V4B
04 | --- .. LFF | | ; an empty cell, a trailing bar, a comment
63 | B-3 01     | --- .. J00
end

pattern fill
10 | D#3 02 ... |
end

order verse fill*2 verse
)";

}  // namespace

TEST(ScoreParser, ReadsHeaderInstrumentsPatternsAndOrders) {
    const Score s = parse_score(tiny_score, "tiny.score");
    EXPECT_EQ(s.title, "Tiny");
    EXPECT_EQ(s.channels, 2);
    // Orders hold pattern indices in order of definition, verse 0 and fill 1, and "fill*2" is
    // written out as two entries.
    EXPECT_EQ(s.orders, (std::vector<uint8_t>{0, 1, 1, 0}));

    ASSERT_EQ(s.instruments.size(), 2u);  // kept in number order
    // Instrument 1 comes first although the text defines instrument 2 before it. The index is a
    // place in the sorted list, not the instrument number.
    const Instrument& pad = s.instruments[0];
    EXPECT_EQ(pad.number, 1);
    // A semicolon inside quotes belongs to the name; outside them it starts a comment.
    EXPECT_EQ(pad.name, "Pad; soft");
    EXPECT_EQ(pad.recipe.seed, 9u);
    ASSERT_TRUE(pad.recipe.loop_start.has_value());
    EXPECT_DOUBLE_EQ(*pad.recipe.loop_start, 0.2);
    ASSERT_EQ(pad.recipe.layers.size(), 2u);
    EXPECT_EQ(pad.recipe.layers[0].wave, Wave::square);
    EXPECT_DOUBLE_EQ(pad.recipe.layers[0].pulse_width, 0.3);
    EXPECT_DOUBLE_EQ(pad.recipe.layers[0].cents, -7);
    EXPECT_EQ(pad.recipe.layers[1].shaping.filter.kind, FilterKind::highpass);
    EXPECT_DOUBLE_EQ(pad.recipe.layers[1].delay, 0.01);
    EXPECT_EQ(pad.recipe.master.filter.kind, FilterKind::lowpass);

    const Instrument& bass = s.instruments[1];
    EXPECT_EQ(bass.recipe.base_note, 0);  // C-1
    EXPECT_EQ(bass.recipe.volume, 48);
    EXPECT_EQ(bass.recipe.seed, 2u);  // the instrument number unless given
    const Filter& f = bass.recipe.layers[0].shaping.filter;
    EXPECT_EQ(f.kind, FilterKind::lowpass);
    EXPECT_DOUBLE_EQ(f.resonance, 2);
    // sweep_to is optional: with value_or a missing sweep fails as 0 against 300, where
    // dereferencing it would be undefined.
    EXPECT_DOUBLE_EQ(f.sweep_to.value_or(0), 300);
    // "amp" after the layer shapes that layer.
    EXPECT_DOUBLE_EQ(bass.recipe.layers[0].shaping.amp.sustain, 0.5);

    ASSERT_EQ(s.patterns.size(), 2u);
    const TunePattern& verse = s.patterns[0].cells;
    struct Case { uint16_t row, channel, period; uint8_t sample, effect, param; };
    // Row 4 has an effect without a note and then a blank cell, row 1 is not written at all, and
    // B-3 01 in row 63 leaves out its effect column. J00 must keep its letter, since its parameter
    // alone looks like no effect.
    for (const Case& c : {Case{0, 0, 856, 2, 'C', 0x30}, Case{0, 1, 404, 1, 'V', 0x4B}, Case{4, 0, 0, 0, 'L', 0xFF},
                          Case{4, 1, 0, 0, 0, 0}, Case{1, 0, 0, 0, 0, 0}, Case{63, 0, 113, 1, 0, 0}, Case{63, 1, 0, 0, 'J', 0}}) {
        const Cell& cell = verse.at(c.row, c.channel);
        EXPECT_EQ(cell.period, c.period) << "row " << c.row << " channel " << c.channel;
        EXPECT_EQ(cell.sample, c.sample) << "row " << c.row << " channel " << c.channel;
        EXPECT_EQ(cell.effect, c.effect) << "row " << c.row << " channel " << c.channel;
        EXPECT_EQ(cell.param, c.param) << "row " << c.row << " channel " << c.channel;
    }
    // The row for this cell ends in a bar, which opens the empty second cell. That is why it
    // passes with 2 channels, while "10 |" alone is refused below as having 1 cell.
    EXPECT_EQ(s.patterns[1].cells.at(10, 0).period, 180);  // D#3
}

// Each case makes one change to a fresh copy of tiny_score and names the place the error must
// point to. That is the offending value where there is one: in C41 the letter is at column 13, but
// the error is at 14, on the digits, because hex 41 is 65 and the volume stops at hex 40, 64.
// Faults of a whole block point elsewhere: a missing "end" to the line that opens the instrument,
// a bad loop start to the "end" that closes it.
TEST(ScoreParser, NamesLineAndColumnOfEachFault) {
    struct Case {
        std::string replace, with;  // a change to the tiny score
        uint32_t line, column;
        std::string message;
    };
    // The text to replace must be distinctive, as its first occurrence is the one changed:
    // "lowpass 900" picks the bass layer and leaves "lowpass 2000" alone.
    const Case cases[] = {
        {"channels 2", "channels 40", 3, 10, "the channel count must lie within 1..32"},
        {"title \"Tiny\"", "title Tiny", 2, 7, "the title must be a quoted string"},
        {"lowpass 900", "lowpas 900", 7, 22, "unknown instrument statement \"lowpas\""},
        {"  amp 0 0.2 0.5 0.05", "  amp 0 0.2 0.5", 8, 3, "\"amp\" takes 4 values"},
        {"layer saw semi", "layer sawtooth semi", 7, 9, "unknown wave \"sawtooth\""},
        {"base C-1", "base H-1", 6, 8, "\"H-1\" is not a note"},
        {"volume 48", "volume 65", 6, 31, "the volume must lie within 0..64"},
        {"loop 0.2 0.05", "loop 0.49 0.05", 16, 1, "the loop must start after byte 0"},
        {"00 | C-1 02 C30", "00 | C-4 02 C30", 19, 6, "\"C-4\" is not a note"},
        {"00 | C-1 02 C30", "00 | C-1 .. C30", 19, 6, "a note needs an instrument number"},
        {"00 | C-1 02 C30", "00 | C-1 02 C41", 19, 14, "the volume is 00 .. 40"},
        {"00 | C-1 02 C30", "00 | C-1 02 X30", 19, 13, "\"X30\" is not an effect"},
        {"00 | C-1 02 C30", "00 | C-1 02 C3G", 19, 14, "the effect parameter must be two hex digits"},
        {"00 | C-1 02 C30", "00 | C-1 03 C30", 19, 10, "instrument 3 is not defined"},
        {"00 | C-1 02 C30", "00 | C-1 02 P40", 19, 14, "a pattern break goes to row 00 .. 3F"},
        {"00 | C-1 02 C30", "00 | C-1 02 A00", 19, 14, "speed 0"},
        {"04 | --- .. LFF", "64 | --- .. LFF", 20, 1, "the row number must lie within 0..63"},
        {"63 | B-3 01", "03 | B-3 01", 21, 1, "row 3 comes after row 4"},
        {"| C#2 01 V4B", "| C#2 01 V4B | ---", 19, 31, "this row has more than 2 cells"},
        {"10 | D#3 02 ... |", "10 |", 25, 5, "this row has 1 cell; the score has 2 channels"},
        {"fill*2", "fill*0", 28, 18, "the repeat count must lie within 1..64"},
        {"fill*2", "chorus", 28, 13, "no pattern is named \"chorus\""},
        {"instrument 1 \"Pad; soft\"", "instrument 2 \"Pad\"", 11, 12, "instrument 2 is defined twice"},
        {"pattern fill", "pattern verse", 24, 9, "pattern \"verse\" is defined twice"},
        {"title \"Tiny\"", "title \"Tiny", 2, 7, "this string has no closing quote"},
        {"  master lowpass 2000\nend", "  master lowpass 2000", 11, 1, "this instrument has no \"end\""},
        {"  base C-1", "  level 1 base C-1", 6, 3, "\"level\" belongs to a layer"},
    };
    for (const Case& c : cases) {
        std::string text = tiny_score;
        const size_t at = text.find(c.replace);
        // Stops the test when tiny_score no longer contains the text of a case; replace would
        // throw std::out_of_range for npos.
        ASSERT_NE(at, std::string::npos) << c.replace;
        text.replace(at, c.replace.size(), c.with);
        try {
            parse_score(text, "tiny.score");
            ADD_FAILURE() << "no error for: " << c.with;
        } catch (const ScoreError& e) {
            EXPECT_EQ(e.file, "tiny.score");
            EXPECT_EQ(e.pos.line, c.line) << c.with << ": " << e.what();
            EXPECT_EQ(e.pos.column, c.column) << c.with << ": " << e.what();
            // The table may hold just part of the message, while line and column must match
            // exactly.
            EXPECT_NE(e.message.find(c.message), std::string::npos) << c.with << ": " << e.what();
            // rfind with position 0 can match only at the start, so this asks whether what()
            // begins with "file:line:column: ".
            EXPECT_EQ(std::string(e.what()).rfind("tiny.score:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(ScoreParser, WarnsOfWhatIsLegalButLikelyAMistake) {
    std::string text = tiny_score;
    // Old and new text have the same length in this edit and the next, so the columns in the
    // warnings can be counted from tiny_score.
    text.replace(text.find("--- .. J00"), 10, "--- .. J09");
    text.replace(text.find("C#2 01 V4B"), 10, "C#2 01 S05");
    // Leaves one order position, 0, so the jump to 9 has no target and fill is not played.
    text.replace(text.find("order verse fill*2 verse"), 24, "order verse");
    const Score s = parse_score(text, "w.score");
    ASSERT_EQ(s.warnings.size(), 4u);
    EXPECT_NE(s.warnings[0].find("w.score:21:27: warning: the jump to position 9 lies past the order list"), std::string::npos) << s.warnings[0];
    EXPECT_NE(s.warnings[1].find("w.score:19:27: warning: an offset of 5000 bytes lies past the end of instrument 1"), std::string::npos) << s.warnings[1];
    EXPECT_NE(s.warnings[2].find("w.score:24:9: warning: pattern \"fill\" is never played"), std::string::npos) << s.warnings[2];
    EXPECT_NE(s.warnings[3].find("instrument 2, stored last, does not loop"), std::string::npos) << s.warnings[3];
}

TEST(ScoreParser, RefusesPatternsBeyondThePlayersWindow) {
    std::string text = "title \"Big\"\nchannels 8\ninstrument 1 \"x\"\n layer sine\nend\n";
    for (int p = 0; p < 22; ++p) text += "pattern p" + std::to_string(p) + "\nend\n";
    try {
        parse_score(text, "big.score");
        ADD_FAILURE() << "22 patterns of 8 channels accepted";
    } catch (const ScoreError& e) {
        EXPECT_EQ(e.pos.line, 6u + 2 * 21);
        EXPECT_NE(e.message.find("only 21 patterns of 8 channels fit"), std::string::npos) << e.what();
    }
}

TEST(ScoreParser, DamagedScoresGiveAnErrorOrAScoreNeverACrash) {
    // Deterministic damage: bytes dropped, doubled or replaced by the
    // characters that matter to the grammar.
    constexpr std::string_view noise = "|;\" \n.-#:*0123456789ABCDEFJLPSUVnan+e";
    uint32_t state = 12345;
    // A linear congruential generator that relies on unsigned wraparound. The shift drops the low
    // bits, which repeat after very few steps and would make the small remainders taken below
    // predictable.
    auto next = [&state] { state = state * 1103515245u + 12345u; return state >> 8; };
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = tiny_score;
        for (int edits = 1 + next() % 4; edits > 0; --edits) {
            // The size cannot reach 0: at most four edits remove at most three bytes each, far
            // less than the text holds. So the remainder is defined and the position lies inside
            // the text.
            const size_t at = next() % text.size();
            switch (next() % 3) {
                // erase stops at the end of the text when fewer bytes remain than asked for.
                case 0: text.erase(at, 1 + next() % 3); break;
                case 1: text.insert(at, 1, noise[next() % noise.size()]); break;
                default: text[at] = noise[next() % noise.size()]; break;
            }
        }
        try {
            const Score s = parse_score(text, "damaged.score");
            EXPECT_FALSE(s.orders.empty());
            // What parses compiles: a sample of them, to keep the test quick.
            if (++parsed % 10 == 0) {
                EXPECT_GE(write_tune(compile_score(s)).size(), tune_layout::header_size);
            }
        } catch (const ScoreError& e) {
            // ScoreError is the one exception caught, so a different one leaves the loop and fails
            // the test.
            EXPECT_EQ(std::string(e.what()).rfind("damaged.score:", 0), 0u) << e.what();
        }
    }
    // Without this the test would also pass if every damaged text were refused, and the checks on
    // parsed scores would never run.
    EXPECT_GT(parsed, 0);
}
