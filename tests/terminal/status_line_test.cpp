/*
 * Checks the player's status line by building a PlayStatus by hand and comparing the whole text
 * for a given width. One test narrows the room until the title is cut, the other leaves out the
 * snapshot.
 */
#include <gtest/gtest.h>

#include <string>

#include "terminal/columns.h"
#include "terminal/status_line.h"

using namespace melovra;
using namespace melovra::terminal;

TEST(StatusLine, ALongTitleGivesWaySoTheMetersStayInSight) {
    StatusSnapshot heard;
    heard.pattern = 7;
    heard.position = {3, 12};
    heard.channels = 4;
    // Four channels but three blocks below: 0 leaves a blank, 32 half a block, 64 a full one.
    heard.levels = {0, 64, 32, 200};  // a level past the meter's top shows full
    // Times are frames over rate: 22727 * 75 / 22727 is 75 seconds, shown as 1:15.
    const PlayStatus status{.name = "tune.qsx",
                            .title = "A Title Of Some Length",
                            .played = 22727 * 75,
                            .length = 22727 * 157,
                            .rate = 22727,
                            .heard = &heard,
                            .speed = 6,
                            .tempo = 125,
                            .orders = 12,
                            .volume = 70,
                            .paused = true};
    const std::string rest = " 1:15 / 2:37  ord 03/12 pat 07 row 12 spd 6 tmp 125  █▄█  vol 70%  [paused]";
    struct Case {
        size_t room;
        std::string line;
    };
    // Room is in columns, not bytes, as the blocks and the ellipsis take several bytes each. The
    // third row's extra column is for the ellipsis.
    const Case cases[] = {
        {200, "tune.qsx \"A Title Of Some Length\"" + rest},
        {columns_of("tune.qsx \"A Title Of Some Length\"" + rest), "tune.qsx \"A Title Of Some Length\"" + rest},
        {columns_of("tune.qsx \"A Title\"" + rest) + 1, "tune.qsx \"A Title…\"" + rest},
        {columns_of("tune.qsx \"\"" + rest), "tune.qsx \"…\"" + rest},  // the title gone, never the meters
    };
    for (const Case& c : cases) EXPECT_EQ(status_line(status, c.room), c.line) << "room " << c.room;
}

TEST(StatusLine, BeforeTheFirstSnapshotOnlyTheTimes) {
    // 44454 / 22227 is 2 seconds.
    const PlayStatus status{.name = "a", .title = "b", .played = 0, .length = 44454, .rate = 22227};
    EXPECT_EQ(status_line(status, 80), "a \"b\" 0:00 / 0:02");
}
