// The keys in a terminal's bytes: escape sequences as one key (or none of
// ours), a lone Esc only once nothing has followed it for a while, every key
// of a burst.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/keys.h"

using namespace melovra::terminal;

namespace {

// The table is indexed by the enumerator's value, so its order must match that of Key, and a key
// added there needs an entry here or the lookup reads past the end. No keys at all give "nothing",
// so two quits read "quit quit" and a silent step still has a text to compare.
std::string names(const std::vector<Key>& keys) {
    static const char* const name[] = {"space", "next", "previous", "left", "right", "quit", "louder", "softer"};
    std::string text;
    for (const Key k : keys) text += std::string(text.empty() ? "" : " ") + name[static_cast<int>(k)];
    return text.empty() ? "nothing" : text;
}

// Bytes arriving `at_ms` after the start (none: only time passes), and the
// keys they complete.
struct Step {
    // Counted from the start of the case, not from the step before: steps at 49 and 50 are one
    // millisecond apart.
    int at_ms;
    std::string bytes;
    std::string keys;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

}  // namespace

TEST(KeyParser, TellsSequencesFromEscByTimeAndTakesEveryKeyOfABurst) {
    // Forty digits after the introducer and no final byte, so only its length can end this
    // sequence.
    const std::string csi_too_long = "\x1b[" + std::string(40, '1');
    // In the first row the final x is no key: sixteen bytes give fifteen keys. Where a step brings
    // both elapsed time and bytes, the time counts first: n at 80 ms after an Esc at 0 gives "quit
    // next".
    const Case cases[] = {
        {"plain keys in one burst, all of them",
         {{0, " nNpP\x7f\b\r\nqQ+=-_x",
           "space next next previous previous previous previous next next quit quit louder louder softer softer"}}},
        {"arrows, normal and application cursor modes", {{0, "\x1b[C\x1b[D\x1bOC\x1bOD", "right left right left"}}},
        {"F1 as ESC O P", {{0, "\x1bOP", "nothing"}, {500, "", "nothing"}}},
        {"F1 as ESC [ 1 1 ~", {{0, "\x1b[11~", "nothing"}, {500, "", "nothing"}}},
        {"Alt+n, Alt+q", {{0, "\x1bn\x1bq", "nothing"}, {500, "", "nothing"}}},
        {"Ctrl+right and Alt+right are not the arrow",
         {{0, "\x1b[1;5C\x1b[1;3C\x1b\x1b[C", "nothing"}, {500, "", "nothing"}}},
        {"a lone Esc, once nothing has followed for 50 ms",
         {{0, "\x1b", "nothing"}, {49, "", "nothing"}, {50, "", "quit"}, {500, "", "nothing"}}},
        {"a sequence split over two reads", {{0, "\x1b", "nothing"}, {20, "[", "nothing"}, {40, "C", "right"}}},
        {"Esc, and a key after the wait", {{0, "\x1b", "nothing"}, {80, "n", "quit next"}}},
        {"Esc twice", {{0, "\x1b\x1b", "nothing"}, {60, "", "quit quit"}}},
        {"keys around sequences in one burst", {{0, "+\x1bOP+\x1b[C-\x1b[15~n", "louder louder right softer next"}}},
        {"a sequence broken by a control byte: the byte counts", {{0, "\x1b[1\rq", "next quit"}}},
        {"the start of a sequence that never ends",
         {{0, "\x1b[1", "nothing"}, {100, "", "nothing"}, {110, "q", "quit"}}},
        {"a start of a sequence too long to be a key's is dropped", {{0, csi_too_long, "nothing"}, {10, "q", "quit"}}},
        {"text that is not ASCII", {{0, "\xc3\xa9\xe2\x96\x88", "nothing"}}},
    };
    for (const Case& c : cases) {
        // A new parser for each case, so that an unfinished sequence cannot leak into the next;
        // the steps of one case share it.
        KeyParser parser;
        // Time is handed to the parser, so the waits cost no real time.
        const Clock::time_point start{};
        for (const Step& step : c.steps) {
            EXPECT_EQ(names(parser.feed(step.bytes, start + std::chrono::milliseconds(step.at_ms))), step.keys)
                << c.what << ", at " << step.at_ms << " ms";
        }
    }
}
