/*
 * Turns the text of a score into a Score in one pass over its lines, then checks the whole.
 * top_level picks the statement; an instrument or pattern block moves the shared line_ on to its
 * "end", and the main loop carries on from there. Channels must be set before a pattern, and a
 * pattern declared before an order names it. An instrument may follow the patterns that use it,
 * because cells leave references behind which check_whole settles. A fault throws through
 * ScoreText::fail; a doubt that leaves the score usable becomes a warning in the result.
 */
#include "compose/score_parser.h"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <optional>

#include "compose/recipe_parser.h"
#include "compose/score_text.h"
#include "compose/synth.h"
#include "music/effects.h"

namespace melovra::compose {

namespace {

constexpr uint8_t last_break_row = 63;
constexpr size_t longest_text_line = tune_layout::text_line_size - 1;
constexpr long most_channels = 32;  // the sound arena holds 32 channel records

// A cell that names something only known once the whole score is read.
struct Reference {
    SourcePos pos;
    // The instrument number in instrument_refs_ and offset_refs_, the order position in
    // jump_refs_.
    uint8_t value;
};

// Kept for each pattern name: where it was declared, for a warning, and its index in
// score_.patterns, which the order list stores.
struct Declared {
    SourcePos pos;
    uint8_t number;
};

class ScoreParser {
public:
    explicit ScoreParser(const ScoreText& text) : text_(text) {}

    // Good for one call, as the score is moved out at the end. line_ is a member because block
    // advances it too.
    Score parse() {
        for (line_ = 0; line_ < text_.line_count(); ++line_) {
            const std::vector<Token> t = text_.tokens(line_);
            if (t.empty()) continue;
            top_level(t);
        }
        check_whole();
        return std::move(score_);
    }

private:
    void top_level(const std::vector<Token>& t) {
        const std::string& key = t[0].text;
        if (key == "title") {
            expect_args(t, 1);
            score_.title = text_line(t[1], "the title");
        } else if (key == "channels") {
            expect_args(t, 1);
            // Each pattern is sized by the channel count when it opens, so a later change would
            // leave patterns of different widths.
            if (!score_.patterns.empty()) text_.fail(t[0], "the channel count must come before the first pattern");
            score_.channels = static_cast<uint16_t>(text_.integer(t[1], 1, most_channels, "the channel count"));
        } else if (key == "instrument") {
            instrument(t);
        } else if (key == "pattern") {
            pattern(t);
        } else if (key == "order") {
            // Several order lines add up to one list. Names are looked up at once, so a pattern
            // must be declared above the line that names it.
            for (size_t i = 1; i < t.size(); ++i) order_entry(t[i]);
        } else {
            text_.fail(t[0], fmt::format("unknown statement \"{}\" (title, channels, instrument, pattern, order)", key));
        }
    }

    void expect_args(const std::vector<Token>& t, size_t n) const {
        if (t.size() != n + 1) text_.fail(t[0], fmt::format("\"{}\" takes {} value{}", t[0].text, n, n == 1 ? "" : "s"));
    }

    std::string text_line(const Token& t, std::string_view what) const {
        if (!t.quoted) text_.fail(t, fmt::format("{} must be a quoted string", what));
        if (t.text.size() > longest_text_line) text_.fail(t, fmt::format("{} is {} characters long; at most {} fit a line of the tune's text", what, t.text.size(), longest_text_line));
        // Where char is signed, a byte of 0x80 or more is negative and falls to the first test;
        // where it is not, the second catches it.
        if (std::any_of(t.text.begin(), t.text.end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
            text_.fail(t, fmt::format("{} may hold printable ASCII characters only", what));
        }
        return t.text;
    }

    // Lines up to the block's "end"; returns the position of that "end". A
    // statement that only stands at the top level means the "end" is missing.
    template <typename Body>
    SourcePos block(const Token& opener, Body&& body) {
        // Starts on the line after the opener and stops with line_ on the "end", which the loop in
        // parse then steps over.
        for (++line_; line_ < text_.line_count(); ++line_) {
            const std::vector<Token> t = text_.tokens(line_);
            if (t.size() == 1 && t[0].text == "end") return t[0].pos;
            if (!t.empty() && top_level_keyword(t[0])) {
                text_.fail(opener, fmt::format("this {} has no \"end\" before the \"{}\" of line {}", opener.text, t[0].text, t[0].pos.line));
            }
            if (!t.empty()) body(t);
        }
        text_.fail(opener, fmt::format("this {} has no \"end\"", opener.text));
    }

    static bool top_level_keyword(const Token& t) {
        return !t.quoted && (t.text == "title" || t.text == "channels" || t.text == "instrument" || t.text == "pattern" || t.text == "order");
    }

    void instrument(const std::vector<Token>& t) {
        expect_args(t, 2);
        const auto number = static_cast<uint8_t>(text_.integer(t[1], 1, tune_layout::sample_slots, "the instrument number"));
        if (defined(number)) text_.fail(t[1], fmt::format("instrument {} is defined twice", number));
        RecipeParser recipe(text_, number);
        const SourcePos end = block(t[0], [&](const std::vector<Token>& line) { recipe.statements(line); });
        score_.instruments.push_back(Instrument{number, text_line(t[2], "the instrument name"), recipe.finish(end)});
        // Sorted after each addition, so that back() is the highest number, which check_whole
        // relies on.
        std::sort(score_.instruments.begin(), score_.instruments.end(), [](const Instrument& a, const Instrument& b) { return a.number < b.number; });
    }

    bool defined(uint8_t number) const {
        return std::any_of(score_.instruments.begin(), score_.instruments.end(), [&](const Instrument& i) { return i.number == number; });
    }

    void pattern(const std::vector<Token>& t) {
        expect_args(t, 1);
        if (score_.channels == 0) text_.fail(t[0], "the channel count (\"channels 4\") must come before the first pattern");
        if (pattern_numbers_.count(t[1].text)) text_.fail(t[1], fmt::format("pattern \"{}\" is defined twice", t[1].text));
        const uint32_t fit = tune_layout::pattern_window / tune_layout::pattern_size(score_.channels);
        // Equality is enough: patterns are added one at a time, and the channel count can no
        // longer change once there is one.
        if (score_.patterns.size() == fit) {
            text_.fail(t[1], fmt::format("only {} patterns of {} channels fit the 64 KiB the player can reach", fit, score_.channels));
        }
        pattern_numbers_[t[1].text] = Declared{t[1].pos, static_cast<uint8_t>(score_.patterns.size())};
        NamedPattern& p = score_.patterns.emplace_back(NamedPattern{t[1].text, TunePattern(score_.channels)});
        int next_row = 0;
        // row takes the line itself through line_ and not these words, because cells are split at
        // bars, not at blanks.
        block(t[0], [&](const std::vector<Token>&) { next_row = row(p.cells, next_row); });
    }

    // "NN | cell | cell ...": the row number, then one cell per channel.
    int row(TunePattern& cells, int next_row) {
        const std::string_view line = text_.line(line_);
        const size_t bar = line.find('|');
        const std::vector<Token> head = text_.tokens(line_, 0, bar);
        if (head.size() != 1) text_.fail(head.empty() ? at(0) : head[0].pos, "a row starts with its number, then \"|\" and one cell per channel");
        const int number = static_cast<int>(text_.integer(head[0], 0, tune_layout::rows_per_pattern - 1, "the row number"));
        // next_row is one past the last row read, so a repeat fails too: after row 4 it is 5, and
        // a second 4 is refused. Gaps are fine; skipped rows keep the cells the pattern was made
        // with.
        if (number < next_row) text_.fail(head[0], fmt::format("row {} comes after row {}: rows go downwards", number, next_row - 1));
        // Must come before bar + 1 is taken: npos + 1 wraps to 0, and the row number would be read
        // as a cell.
        if (bar == std::string_view::npos) text_.fail(head[0], "a row needs its cells, each after a \"|\"");

        uint16_t channel = 0;
        size_t from = bar + 1;
        // The <= lets a line that ends in a bar yield one last empty piece: with two channels, "00
        // | C-1 01 |" has two cells, the second empty.
        while (from <= line.size()) {
            const size_t to = std::min(line.find('|', from), line.size());
            const std::vector<Token> cell = text_.tokens(line_, from, to);
            // A closing bar is allowed: once every channel has its cell, an empty final piece is
            // dropped instead of counting as one too many.
            const bool trailing_bar = to == line.size() && cell.empty() && channel == score_.channels;
            if (!trailing_bar) {
                if (channel == score_.channels) text_.fail(at(from), fmt::format("this row has more than {} cells", score_.channels));
                cells.at(static_cast<uint16_t>(number), channel++) = parse_cell(cell);
            }
            from = to + 1;
        }
        if (channel != score_.channels) {
            text_.fail(at(line.size()), fmt::format("this row has {} cell{}; the score has {} channels", channel, channel == 1 ? "" : "s", score_.channels));
        }
        return number + 1;
    }

    SourcePos at(size_t column0) const { return SourcePos{static_cast<uint32_t>(line_ + 1), static_cast<uint32_t>(column0 + 1)}; }

    // "C-2 01 V4B": note, instrument, effect; "---", ".." and "..." leave a
    // column empty, and trailing columns may be left out.
    Cell parse_cell(const std::vector<Token>& t) {
        if (t.size() > 3) text_.fail(t[3], "a cell holds a note, an instrument and an effect, no more");
        Cell cell;
        std::optional<uint8_t> note;
        if (!t.empty() && t[0].text != "---") {
            note = parse_note(t[0].text);
            if (!note) text_.fail(t[0], fmt::format("\"{}\" is not a note (C-1 .. B-3, sharps as C#2, or --- for none)", t[0].text));
            cell.period = note_period(*note);
        }
        if (t.size() > 1 && t[1].text != "..") {
            // The length is tested as well as the value, so "1" and "001" are refused though both
            // mean 1.
            if (t[1].text.size() != 2) text_.fail(t[1], fmt::format("the instrument is two digits (01 .. 31) or \"..\", not \"{}\"", t[1].text));
            cell.sample = static_cast<uint8_t>(text_.integer(t[1], 1, tune_layout::sample_slots, "the instrument number"));
            instrument_refs_.push_back(Reference{t[1].pos, cell.sample});
        }
        // A sample of 0 stands for no instrument, as the numbers start at 1. An instrument without
        // a note is allowed.
        if (note && cell.sample == 0) {
            text_.fail(t[0], "a note needs an instrument number: the player ignores a note without one");
        }
        // Read last, because the sample offset effect looks at cell.sample.
        if (t.size() > 2 && t[2].text != "...") effect(t[2], cell);
        return cell;
    }

    void effect(const Token& t, Cell& cell) {
        if (t.text.size() != 3 || effect_letters.find(t.text[0]) == std::string_view::npos) {
            text_.fail(t, fmt::format("\"{}\" is not an effect: a letter of {} and two hex digits, or \"...\"", t.text, effect_letters));
        }
        cell.effect = static_cast<uint8_t>(t.text[0]);
        // The two digits become a token of their own, one column on, so that messages point at the
        // parameter and not the letter. "C30" gives the letter C and 0x30, which is 48.
        const Token param{t.text.substr(1), SourcePos{t.pos.line, t.pos.column + 1}, false};
        cell.param = text_.hex_byte(param, "the effect parameter");
        switch (static_cast<Effect>(t.text[0])) {
            case Effect::set_speed_or_tempo:
                if (cell.param == 0) text_.fail(param, "speed 0 would make every row 256 ticks long");
                break;
            case Effect::set_volume:
                if (cell.param > max_volume) text_.fail(param, "the volume is 00 .. 40 (hex; 40 is full volume)");
                break;
            case Effect::pattern_break:
                if (cell.param > last_break_row) text_.fail(param, "a pattern break goes to row 00 .. 3F (hex) of the next position");
                break;
            case Effect::position_jump: jump_refs_.push_back(Reference{param.pos, cell.param}); break;
            case Effect::sample_offset:
                // An offset is judged against the sample this cell names; without an instrument
                // number it is left unchecked.
                if (cell.sample != 0) offset_refs_.push_back({Reference{param.pos, cell.sample}, cell.param});
                break;
            default: break;
        }
    }

    void order_entry(const Token& t) {
        const size_t star = t.text.find('*');
        // Without a star, npos makes substr take the whole word. "verse*2" has its star at 5 and
        // splits into "verse" and "2".
        const std::string name = t.text.substr(0, star);
        const auto it = pattern_numbers_.find(name);
        if (it == pattern_numbers_.end()) text_.fail(t, fmt::format("no pattern is named \"{}\"", name));
        long times = 1;
        if (star != std::string::npos) {
            times = text_.integer(Token{t.text.substr(star + 1), SourcePos{t.pos.line, t.pos.column + static_cast<uint32_t>(star) + 1}, false}, 1, 64, "the repeat count");
        }
        // The >= keeps one place of the capacity free, so the longest list is order_list_capacity
        // - 1. All repeats are counted before the insert.
        if (score_.orders.size() + static_cast<size_t>(times) >= tune_layout::order_list_capacity) {
            text_.fail(t, fmt::format("the order list holds at most {} positions", tune_layout::order_list_capacity - 1));
        }
        score_.orders.insert(score_.orders.end(), static_cast<size_t>(times), it->second.number);
    }

    void check_whole() {
        const SourcePos eof{static_cast<uint32_t>(text_.line_count()), 1};
        if (score_.title.empty()) text_.fail(eof, "the score has no title (title \"...\")");
        if (score_.channels == 0) text_.fail(eof, "the score has no channel count (channels 4)");
        if (score_.orders.empty()) text_.fail(eof, "the score has no order list (order NAME ...)");
        // Must run before the offset loop: instrument() needs a number that exists, and each
        // instrument in offset_refs_ was entered in this list as well.
        for (const Reference& r : instrument_refs_) {
            if (!defined(r.value)) text_.fail(r.pos, fmt::format("instrument {} is not defined", r.value));
        }
        for (const Reference& r : jump_refs_) {
            if (r.value >= score_.orders.size()) warn(r.pos, fmt::format("the jump to position {} lies past the order list; the tune restarts at position 0", r.value));
        }
        for (const auto& [r, thousands] : offset_refs_) {
            const uint32_t length = sample_length(instrument(r.value).recipe);
            // One step of the parameter is 1000 bytes and the last byte of a sample is length - 1,
            // so a parameter of 3 already lies past a sample of 3000 bytes.
            if (thousands * 1000u >= length) warn(r.pos, fmt::format("an offset of {} bytes lies past the end of instrument {} ({} bytes): the note is silent", thousands * 1000u, r.value, length));
        }
        for (const auto& [name, declared] : pattern_numbers_) {
            if (std::find(score_.orders.begin(), score_.orders.end(), declared.number) == score_.orders.end()) {
                warn(declared.pos, fmt::format("pattern \"{}\" is never played", name));
            }
        }
        // The list may be empty: a score whose cells name no instrument needs none.
        if (!score_.instruments.empty() && !score_.instruments.back().recipe.loop_start) {
            warn(eof, fmt::format("instrument {}, stored last, does not loop: a channel that plays it to its end rests on the byte after the tune instead of on silence",
                                  score_.instruments.back().number));
        }
    }

    const Instrument& instrument(uint8_t number) const {
        // The number must be defined, since the result of find_if is dereferenced without a test.
        return *std::find_if(score_.instruments.begin(), score_.instruments.end(), [&](const Instrument& i) { return i.number == number; });
    }

    void warn(SourcePos pos, const std::string& message) { score_.warnings.push_back(located(text_.file(), pos, "warning: " + message)); }

    const ScoreText& text_;
    Score score_;
    size_t line_ = 0;
    std::map<std::string, Declared> pattern_numbers_;
    std::vector<Reference> instrument_refs_;
    std::vector<Reference> jump_refs_;
    // The instrument the cell plays, with the position of the effect parameter, then the parameter
    // itself.
    std::vector<std::pair<Reference, uint8_t>> offset_refs_;
};

}  // namespace

// source keeps views into text, so text must stay alive during the call; the title and names in
// the result are strings of their own.
Score parse_score(std::string_view text, const std::string& file) {
    const ScoreText source(text, file);
    return ScoreParser(source).parse();
}

}  // namespace melovra::compose
