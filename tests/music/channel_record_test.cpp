/*
 * Runs compute_boundary over a table of record states and checks the two fields it writes, the
 * frames left and the position to continue from, on a bare ChannelRecord laid over memory with no
 * sequencer.
 */
#include <gtest/gtest.h>

#include "music/channel_record.h"

using namespace melovra;

TEST(ChannelRecord, ComputeBoundaryCountsFramesToTheNextLoopEndOrSampleEnd) {
    struct Case {
        const char* name;
        uint32_t loop_start, loop_end, sample_end, position;
        uint8_t fraction;
        uint16_t step;
        int32_t frames;
        uint32_t target;
    };
    // Frames are ((end - position) * 256 - fraction) / step, truncated. With end 5000, position
    // 4999, fraction 0x80 and step 0x40 that is (256 - 128) / 64 = 2.
    const Case cases[] = {
        {"no loop: to the sample end", 5000, 5000, 5000, 1000, 0, 0x100, 4000, 5000},
        {"loop: to the loop end, back to its start", 2000, 4000, 5000, 3000, 0, 0x80, 2000, 2000},
        {"the fraction counts", 5000, 5000, 5000, 4999, 0x80, 0x40, 2, 5000},
        {"truncated: less than one step left", 5000, 5000, 5000, 4999, 0x01, 0x100, 0, 5000},
        {"looping at its loop end plays on to the sample end", 2000, 4000, 5000, 4000, 0, 0x100, 1000, 5000},
        {"past the loop end, at the sample end", 2000, 4000, 4000, 4000, 0, 0x100, 0, 4000},
        {"past the sample end: negative distance, no frames", 5000, 5000, 5000, 9000, 0, 0x100, 0, 5000},
        {"step 0: no frames, no division", 5000, 5000, 5000, 1000, 0, 0, 0, 5000},
        {"offsets above 8 MiB: products above 2^31", 0x900000, 0x900000, 0x900000, 0x8FFFFF, 0, 0x80, 2, 0x900000},
    };
    platform::Memory memory;
    ChannelRecord ch(memory, 0x120000);
    for (const Case& c : cases) {
        ch.set_loop_start(c.loop_start);
        ch.set_loop_end(c.loop_end);
        ch.set_sample_end(c.sample_end);
        ch.set_position(c.position);
        ch.set_position_fraction(c.fraction);
        ch.set_step(c.step);
        // A value no case expects, so a path that returns without storing a count, such as step 0,
        // fails instead of passing on the previous case's result.
        ch.set_frames_to_boundary(-77);
        ch.compute_boundary();
        EXPECT_EQ(ch.frames_to_boundary(), c.frames) << c.name;
        EXPECT_EQ(ch.boundary_target(), c.target) << c.name;
    }
}
