#include <gtest/gtest.h>

#include "host/pacing/pacer.h"
#include "host/screen/picture_rect.h"

using namespace melovra::host;
using melovra::platform::milliseconds;
using melovra::platform::Nanos;

namespace {

constexpr Nanos ms(int64_t n) { return milliseconds(n); }

}  // namespace

TEST(Pacer, WithoutSoundVirtualTimeKeepsToTheWallClock) {
    Pacer p;
    const Nanos wall0 = ms(5000);
    EXPECT_EQ(p.pace(ms(0), wall0, {}).sleep, Nanos{});
    // The machine ran 100 ms in no time: wait the 100 ms out.
    EXPECT_EQ(p.pace(ms(100), wall0, {}).sleep, ms(100));
    const auto after = p.pace(ms(100), wall0 + ms(100), {});
    EXPECT_EQ(after.sleep, Nanos{});
    EXPECT_EQ(after.heard, ms(100) - Pacer::base_lead);
}

TEST(Pacer, WithSoundTheQueueHoldsTheLead) {
    Pacer p;
    const Nanos wall0 = ms(1000);
    Nanos queued{};
    // 5 ms pieces arrive while the device has not played anything yet.
    for (int64_t now = 5; now <= 40; now += 5) {
        p.audio_queued(ms(now), ms(5));
        queued += ms(5);
        const auto pace = p.pace(ms(now), wall0, queued);
        EXPECT_EQ(pace.heard, Nanos{}) << now;
        EXPECT_EQ(pace.sleep, now > 35 ? ms(now - 35) : Nanos{}) << now;
    }
    // The device plays 5 ms: the machine may go on.
    EXPECT_EQ(p.pace(ms(40), wall0 + ms(5), queued - ms(5)).sleep, Nanos{});
    // The sound stops (a tune switch): the wall clock carries on from what was heard last.
    const auto gap = p.pace(ms(60), wall0 + ms(50), {});
    EXPECT_EQ(gap.heard, ms(5) + ms(45));
    EXPECT_EQ(gap.sleep, Nanos{});
}

TEST(Pacer, BetweenTwoTakesOfTheDeviceTheWallClockTellsWhatIsHeard) {
    Pacer p;
    p.device_buffer(ms(10));
    p.audio_queued(ms(40), ms(5));  // the sound handed over so far ends at 40 ms
    const Nanos wall0 = ms(1000);
    // The device takes its first 10 ms: that buffer starts to play.
    EXPECT_EQ(p.pace(ms(40), wall0, ms(30)).heard, ms(0));
    const auto later = p.pace(ms(40), wall0 + ms(4), ms(30));
    EXPECT_EQ(later.heard, ms(4));
    EXPECT_EQ(later.sleep, ms(1));  // sleep to the moment, no looking again and again
    // The next take is late: heard stops at what the device took.
    EXPECT_EQ(p.pace(ms(40), wall0 + ms(15), ms(30)).heard, ms(10));
    EXPECT_EQ(p.pace(ms(40), wall0 + ms(16), ms(20)).heard, ms(10));
    EXPECT_EQ(p.pace(ms(40), wall0 + ms(21), ms(20)).heard, ms(15));
}

TEST(Pacer, LongPiecesOfSoundLengthenTheLead) {
    Pacer p;
    p.audio_queued(ms(315), ms(315));
    EXPECT_EQ(p.lead(), ms(315) + Pacer::piece_margin);
    p.audio_queued(ms(320), ms(5));
    EXPECT_EQ(p.lead(), ms(315) + Pacer::piece_margin);
    p.audio_queued(ms(2000), ms(2000));
    EXPECT_EQ(p.lead(), Pacer::max_lead);
}

TEST(Pacer, FallingFarBehindStartsAfreshInsteadOfRacing) {
    Pacer p;
    p.pace(ms(0), ms(0), {});
    const auto late = p.pace(ms(10), ms(500), {});  // the host was held up for half a second
    EXPECT_EQ(late.sleep, Nanos{});
    EXPECT_EQ(late.heard, ms(10) - Pacer::base_lead);
    EXPECT_EQ(p.pace(ms(20), ms(500), {}).sleep, ms(10));
}

TEST(PictureRect, WholeMultiplesOf320By240CentredElseTheLargest4By3) {
    struct Case {
        int w, h;
        Rect r;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},        {1000, 800, {20, 40, 960, 720}}, {1920, 1080, {320, 60, 1280, 960}},
        {640, 480, {0, 0, 640, 480}},        {639, 480, {159, 120, 320, 240}} /* not 2× yet */,
        {300, 200, {17, 0, 266, 200}},       {200, 300, {0, 75, 200, 150}},   {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Rect r = picture_rect(c.w, c.h);
        EXPECT_EQ(r, c.r) << c.w << "x" << c.h << " -> " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}
