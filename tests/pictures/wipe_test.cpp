/*
 * Runs the picture wipes on an emulated machine and checks them frame by frame. WipeRun sets the
 * video mode, brings the clock to a chosen start and runs one wipe while the recorder collects
 * frames. expect_interlaced then compares neighbouring frames with what wipe_rows promises, and
 * the final video memory with the expected picture. The cover and reveal tests repeat this from
 * both start times, because the result must not depend on where in a frame the call falls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "pictures/pictures.h"
#include "pictures/rix_codec.h"
#include "platform/machine.h"
#include "platform/vga_frame_recorder.h"

using namespace melovra;
using platform::Machine;
using platform::Nanos;
using platform::Vga;
using platform::VideoFrame;
using test::FrameRecorder;

namespace {

constexpr uint32_t record_at = 0x20000;
constexpr uint32_t row_bytes = 320;

// Pixels run from 1 to 200 and are never 0, so a drawn row always differs from a cleared screen.
// Row y begins with 1 + y, so no two rows are alike and a row copied to the wrong place shows up.
IndexedPicture row_coded_picture() {
    IndexedPicture p;
    // The mask keeps each component in the 6 bits a VGA DAC holds: i = 13 gives 66 & 0x3F = 2.
    for (size_t i = 0; i < p.palette.size(); ++i) p.palette[i] = static_cast<uint8_t>((i * 5 + 1) & 0x3F);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < row_bytes; ++x) p.pixels[y * row_bytes + x] = static_cast<uint8_t>(1 + (x + y) % 200);
    return p;
}

void set_graphics_mode(Machine& m) {
    platform::Registers r;
    // AH = 0 is the BIOS call that sets a video mode; AL = 13h selects 320x200 in 256 colours.
    r.ax = 0x13;
    m.interrupt(0x10, r);
}

// Only a difference in content counts. A row redrawn with the pixels it already had goes
// unnoticed, so the wipe under test must draw something other than what was on the screen.
std::set<int> changed_rows(const VideoFrame& before, const VideoFrame& after) {
    std::set<int> rows;
    for (int y = 0; y < 200; ++y)
        if (!std::equal(before.pixels.begin() + y * row_bytes, before.pixels.begin() + (y + 1) * row_bytes,
                        after.pixels.begin() + y * row_bytes))
            rows.insert(y);
    return rows;
}

std::array<uint8_t, 64000> screen(const Machine& m) {
    std::array<uint8_t, 64000> s{};
    m.memory.read_block(Vga::graphics_base, s);
    return s;
}

struct WipeRun {
    // Declared first because the recorder and the pictures are built on it; it is therefore also
    // destroyed last.
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    FrameRecorder host{*machine};
    // Counts the calls of the render callback; expect_interlaced wants one for each of the 100
    // steps.
    Pictures pictures{*machine, [this] { ++renders; }};
    int renders = 0;
    size_t frames_before = 0;

    // Starts the clock at `start`, then runs `wipe`.
    template <typename Wipe>
    void run(Nanos start, Wipe wipe) {
        set_graphics_mode(*machine);
        // wait takes a length, so the absolute start becomes the time still left until then.
        machine->wait(start - machine->clock.now());
        // Taken after the wait, so that frames recorded on the way to `start` are left out.
        frames_before = host.frames.size();
        wipe(pictures);
    }
    std::vector<VideoFrame> frames_during() const {
        return {host.frames.begin() + static_cast<std::ptrdiff_t>(frames_before), host.frames.end()};
    }
};

// Between two retrace starts of a wipe, exactly the two rows of its frame
// change, and to `expected`'s contents; after the wipe every row holds them.
void expect_interlaced(const WipeRun& run, const std::array<uint8_t, 64000>& expected) {
    const auto frames = run.frames_during();
    // The loop below indexes up to frames[99], so a wrong count has to stop here.
    ASSERT_EQ(frames.size(), 100u) << "a wipe spans exactly 100 retrace starts";
    EXPECT_EQ(run.renders, 100);
    std::array<int, 200> drawn{};
    // Frame k is recorded before step k draws, so that step's rows first show in frame k + 1: rows
    // 0 and 199 differ between frames 0 and 1. A hundred frames give 99 such pairs.
    for (uint8_t k = 0; k + 1 < 100; ++k) {
        const WipeRows rows = wipe_rows(k);
        EXPECT_EQ(changed_rows(frames[k], frames[k + 1]), (std::set<int>{rows.first, rows.second})) << "frame " << int{k};
        for (int r : {rows.first, rows.second}) {
            ++drawn[r];
            EXPECT_TRUE(std::equal(expected.begin() + r * row_bytes, expected.begin() + (r + 1) * row_bytes,
                                   frames[k + 1].pixels.begin() + r * row_bytes))
                << "row " << r;
        }
    }
    // At most once, not exactly once: the last step, rows 198 and 1, has no following frame and is
    // not counted.
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](int n) { return n <= 1; }));
    // Video memory is where the last step's two rows can be seen.
    EXPECT_EQ(screen(*run.machine), expected);
    // The wipe returns right at its 100th retrace start, after drawing.
    EXPECT_LE((run.machine->clock.now() - run.host.times.back()).count, 1000);
}

// Wipes called in the visible part of a frame and during a retrace.
const std::array<Nanos, 2> start_times = {Vga::retrace_start(2) - platform::milliseconds(5),
                                          Vga::retrace_start(2) + platform::microseconds(100)};

}  // namespace

TEST(Wipe, RowOrderInterlacesTheEvenRowsDownAndTheOddRowsUp) {
    struct Case {
        uint8_t frame, first, second;
    };
    // Frame k draws rows 2k and 199 - 2k, so the two sweeps pass each other between frame 49 (98
    // and 101) and frame 50 (100 and 99).
    for (const Case c : {Case{0, 0, 199}, Case{1, 2, 197}, Case{49, 98, 101}, Case{50, 100, 99}, Case{99, 198, 1}}) {
        EXPECT_EQ(wipe_rows(c.frame).first, c.first) << "frame " << int{c.frame};
        EXPECT_EQ(wipe_rows(c.frame).second, c.second) << "frame " << int{c.frame};
    }
    std::array<int, 200> drawn{};
    for (uint8_t k = 0; k < wipe_frames; ++k) ++drawn[wipe_rows(k).first], ++drawn[wipe_rows(k).second];
    // Two rows in each of 100 frames make 200, so exactly once means no gap and no repeat.
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](int n) { return n == 1; }));
}

TEST(Wipe, CoverFillsTwoRowsPerFrameOverExactly100Frames) {
    std::array<uint8_t, 64000> covered;
    covered.fill(cover_colour);
    for (Nanos start : start_times) {
        SCOPED_TRACE(start.count);
        // A new machine for each start: its clock begins before `start` again and its screen is
        // blank.
        WipeRun run;
        run.run(start, [](Pictures& p) { p.wipe_to_cover(); });
        expect_interlaced(run, covered);
    }
}

TEST(Wipe, ShowPictureLoadsThePaletteFirstThenRevealsTheRows) {
    const IndexedPicture picture = row_coded_picture();
    for (Nanos start : start_times) {
        SCOPED_TRACE(start.count);
        WipeRun run;
        run.machine->memory.write_block(record_at, encode_rix(picture));
        run.run(start, [](Pictures& p) { p.show_picture(record_at); });
        const auto frames = run.frames_during();
        ASSERT_FALSE(frames.empty());
        // The first frame of the reveal: new palette, nothing drawn yet, so the
        // rows still to come show the new palette's colour 0.
        EXPECT_EQ(frames[0].palette, picture.palette);
        // The picture contains no 0, so any row drawn too early would fail here.
        EXPECT_TRUE(std::all_of(frames[0].pixels.begin(), frames[0].pixels.end(), [](uint8_t v) { return v == 0; }));
        expect_interlaced(run, picture.pixels);
        EXPECT_EQ(run.machine->vga.dac(), picture.palette);
    }
}

TEST(Wipe, ShowPictureIgnoresTheHeader) {
    // Signature, size fields, palette and storage type all changed.
    PictureRecord altered = encode_rix(row_coded_picture());
    // The sizes no longer say 320x200, so a reader that used them would not produce the picture
    // expected below.
    const std::array<uint8_t, 10> header = {'Z', 'Z', 'Z', '9', 0x80, 0x02, 0x00, 0x00, 0x00, 0x01};
    std::copy(header.begin(), header.end(), altered.begin());
    Machine m;
    set_graphics_mode(m);
    m.memory.write_block(record_at, altered);
    // show_picture returns only when the wipe is complete, so the screen can be read straight
    // away.
    Pictures{m, [] {}}.show_picture(record_at);
    EXPECT_EQ(screen(m), row_coded_picture().pixels);
    EXPECT_EQ(m.vga.dac(), row_coded_picture().palette);
}
