// Nothing a terminal acts on gets through; what it only shows is kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable.h"

using melovra::platform::printable;
using melovra::platform::printable_utf8;

TEST(Printable, ControlsAndStrayBytesAreQuestionMarks) {
    struct Case {
        std::string text;
        std::string as_bytes;  // a title's
        std::string as_utf8;   // a setting's or a file name's
    };
    const Case cases[] = {
        {"Morning Cats", "Morning Cats", "Morning Cats"},
        {"\x1B[31mred\x1B[0m", "?[31mred?[0m", "?[31mred?[0m"},
        {"title\x1B]0;owned\x07", "title?]0;owned?", "title?]0;owned?"},
        {"two\nlines\r", "two?lines?", "two?lines?"},
        {"del\x7F", "del?", "del?"},
        {"M\xC3\xBCsik \xE2\x80\xA6 \xF0\x9F\x8E\xB5", "M??sik ??? ????", "M\xC3\xBCsik \xE2\x80\xA6 \xF0\x9F\x8E\xB5"},
        // C1 controls written out in UTF-8: U+009B is a CSI to a terminal.
        {"\xC2\x9B"
         "2J",
         "??2J", "??2J"},
        // A lone CSI byte, a cut character, an overlong '/' and a surrogate.
        {"\x9B"
         "2J",
         "?2J", "?2J"},
        {"cut \xE2\x80", "cut ??", "cut ??"},
        {"\xC0\xAF", "??", "??"},
        {"\xED\xA0\x80", "???", "???"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable(c.text), c.as_bytes) << c.text;
        EXPECT_EQ(printable_utf8(c.text), c.as_utf8) << c.text;
    }
}
