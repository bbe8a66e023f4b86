#include <gtest/gtest.h>

#include "music/tune_writer.h"
#include "playback_rig.h"
#include "support/tune_fixture.h"
#include "tunes.h"

using namespace melovra;
using namespace melovra::test;

namespace {

// A tune whose first order position plays pattern 1.
std::vector<uint8_t> second_pattern_first() { return write_tune(test_support::blank_tune("order", 4, {1, 0})); }

struct StatusRig : PlaybackRig {
    explicit StatusRig(const std::vector<uint8_t>& tune) : PlaybackRig(tune) { driver().start_playback(); }

    StatusHistory& status() { return sound.status; }

    // Holds the card (its DMA channel masked: nothing moves) with the
    // controller's current address on `frame` of the playing half.
    void point_dma_at(uint16_t frame) {
        const uint32_t at = mixer().half_address((mixer().fill_half ^ 1) & 1) + (uint32_t{frame} << sound.card.stereo_shift);
        machine.out8(0x0A, 0x05);
        machine.out8(0x0C, 0x00);
        machine.out8(0x02, static_cast<uint8_t>(at));
        machine.out8(0x02, static_cast<uint8_t>(at >> 8));
    }

    // Writes snapshot i of history half h: frame, row (pattern = row + 1,
    // order = row + 2), and channel 0's level, sample and note.
    void put_snapshot(uint16_t h, uint16_t i, uint16_t frame, uint8_t row, uint8_t level = 0, uint8_t sample = 0, uint8_t note = 36) {
        const uint32_t at = status().half_address(h) + uint32_t{i} * sound.arena.snapshot_size;
        const uint16_t n = sound.arena.channel_count;
        machine.memory.write16(at, frame);
        machine.memory.write8(at + 2, static_cast<uint8_t>(row + 1));
        machine.memory.write8(at + 3, static_cast<uint8_t>(row + 2));
        machine.memory.write8(at + 4, row);
        machine.memory.write8(at + 5, level);
        machine.memory.write8(at + 5 + n, sample);
        machine.memory.write8(at + 5 + 2u * n, note);
    }
};

}  // namespace

TEST(StatusHistory, SnapshotSizeFollowsTheChannelCount) {
    for (const auto& [channels, size] : {std::pair<uint16_t, uint16_t>{4, 17}, {8, 29}}) {
        PlaybackRig rig(busy_tune(channels));
        rig.driver().start_playback();
        EXPECT_EQ(rig.sound.arena.snapshot_size, size);
        EXPECT_EQ(rig.sound.status.capacity(), 0x4000 / size);
    }
}

TEST(StatusHistory, RightAfterTheStartHalfZeroPlaysTheStartSnapshot) {
    StatusRig rig(second_pattern_first());
    EXPECT_EQ(rig.status().snapshot_count[0], 1);  // the start tick
    EXPECT_EQ(rig.status().snapshot_count[1], 1);  // frame 0 of the first fill half
    rig.status().audible_row = rig.status().audible_pattern = 99;
    rig.status().query_audible_status();
    EXPECT_EQ(rig.status().audible_row, 0);
    EXPECT_EQ(rig.status().audible_order_position, 0);
    EXPECT_EQ(rig.status().audible_pattern, 1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rig.status().audible_notes[c], 36);
}

TEST(StatusHistory, QueryPicksTheLastSnapshotAtOrBeforeTheDmaPosition) {
    StatusRig rig(busy_tune());
    // Half 0 plays: three snapshots, the last with a level above 64.
    rig.status().snapshot_count[0] = 3;
    rig.put_snapshot(0, 0, 100, 10, 5, 1, 12);
    rig.put_snapshot(0, 1, 554, 11, 0, 2, 36);
    rig.put_snapshot(0, 2, 1008, 12, 70, 3, 7);
    struct Case {
        uint16_t frame;
        uint16_t row;  // 99: before the first snapshot, the results stay
    };
    for (const Case c : {Case{50, 99}, Case{99, 99}, Case{100, 10}, Case{553, 10}, Case{554, 11}, Case{1007, 11},
                         Case{1008, 12}, Case{7000, 12}}) {
        rig.status().audible_row = 99;
        rig.point_dma_at(c.frame);
        rig.status().query_audible_status();
        EXPECT_EQ(rig.status().audible_position, c.frame);
        EXPECT_EQ(rig.status().audible_row, c.row) << "frame " << c.frame;
        if (c.row == 99) continue;
        EXPECT_EQ(rig.status().audible_pattern, c.row + 1);
        EXPECT_EQ(rig.status().audible_order_position, c.row + 2);
    }
    rig.point_dma_at(600);
    rig.status().query_audible_status();
    EXPECT_EQ(rig.status().audible_levels[0], 0);
    EXPECT_EQ(rig.status().audible_samples[0], 2);
    EXPECT_EQ(rig.status().audible_notes[0], 36);
    rig.point_dma_at(2000);
    rig.status().query_audible_status();
    EXPECT_EQ(rig.status().audible_levels[0], 64);  // 70 shown as 64
    EXPECT_EQ(rig.status().audible_samples[0], 3);
    EXPECT_EQ(rig.status().audible_notes[0], 7);

    // No snapshot in the playing half: only the position changes.
    rig.status().snapshot_count[0] = 0;
    rig.point_dma_at(10);
    rig.status().query_audible_status();
    EXPECT_EQ(rig.status().audible_position, 10);
    EXPECT_EQ(rig.status().audible_row, 12);
}

// A host shows what is heard by looking at the controller's state, never
// through its ports: the same snapshot as the query, and the program's time
// and the flip-flop untouched.
TEST(StatusHistory, ALookFromOutsideFindsTheQuerysSnapshotWithoutTouchingTheMachine) {
    StatusRig rig(busy_tune());
    rig.status().snapshot_count[0] = 2;
    rig.put_snapshot(0, 0, 100, 10);
    rig.put_snapshot(0, 1, 554, 11);
    struct Case {
        uint16_t frame;
        int row;  // -1: no snapshot applies yet
    };
    for (const Case c : {Case{99, -1}, Case{100, 10}, Case{553, 10}, Case{554, 11}, Case{7000, 11}}) {
        rig.point_dma_at(c.frame);
        const platform::Nanos before = rig.machine.clock.now();
        const StatusHistory::Audible heard = rig.status().audible_at(rig.machine.dma.current_address(1));
        EXPECT_EQ(rig.machine.clock.now(), before) << "frame " << c.frame;
        EXPECT_EQ(heard.position, c.frame);
        ASSERT_EQ(heard.index.has_value(), c.row >= 0) << "frame " << c.frame;
        if (c.row < 0) continue;
        EXPECT_EQ(rig.status().snapshot(heard.half, *heard.index).position.row, c.row) << "frame " << c.frame;
        // The query after the look still reads the address whole.
        rig.status().query_audible_status();
        EXPECT_EQ(rig.status().audible_position, c.frame);
        EXPECT_EQ(rig.status().audible_row, c.row) << "frame " << c.frame;
    }
}

TEST(StatusHistory, StopClearsTheAudibleSamplesAndNotes) {
    StatusRig rig(busy_tune());
    rig.fill();
    rig.until_next_block();
    rig.machine.idle(platform::milliseconds(200));
    rig.status().query_audible_status();
    rig.driver().stop_playback();
    for (int c = 0; c < 32; ++c) {
        EXPECT_EQ(rig.status().audible_samples[c], 0);
        EXPECT_EQ(rig.status().audible_notes[c], 36);
    }
}

TEST(StatusHistory, AFullHalfKeepsItsCountAndTakesTheNewestStateLast) {
    StatusRig rig(busy_tune(32));  // 101-byte snapshots: 162 to a half
    StatusHistory& status = rig.status();
    const uint16_t room = status.capacity();
    ASSERT_EQ(room, 162);
    const uint32_t after = status.half_address(1) + status_history_half_size;
    rig.machine.memory.write8(after, 0x5A);
    rig.mixer().fill_half = 1;
    status.snapshot_count[1] = 0;
    for (uint16_t i = 0; i < room + 40; ++i) {
        rig.mixer().fill_position = i;
        status.record_status_snapshot();
    }
    EXPECT_EQ(status.snapshot_count[1], room);
    const auto frame = [&](uint16_t i) { return rig.machine.memory.read16(status.half_address(1) + uint32_t{i} * 101); };
    EXPECT_EQ(frame(room - 2), room - 2);
    EXPECT_EQ(frame(room - 1), room + 39);  // the newest
    EXPECT_EQ(rig.machine.memory.read8(after), 0x5A);  // nothing written past the half
}

// The DMA address is read a byte at a time while the card moves it on: a
// query whose low-byte read sees FFh just before the carry must not pair it
// with the high byte after it, which would put the position 256 bytes (128
// stereo frames) ahead of the card. Each case starts a block of its own on
// the playing half and queries when its byte n is the one with low byte FFh,
// `before_move` microseconds before the card takes the next byte.
TEST(StatusHistory, QueryReadsTheDmaAddressWholeWhileTheCardMovesIt) {
    struct Case {
        uint32_t n;
        double before_move;  // from the low byte's read; reads are 1 us apart
    };
    for (const Case c : {Case{10, 0.5}, Case{40, 0.5}, Case{40, 1.5}, Case{40, 5}, Case{100, 2.5}}) {
        StatusRig rig(busy_tune());
        platform::Machine& machine = rig.machine;
        // The start block is deaf to commands; a reset ends it.
        machine.out8(0x226, 1);
        machine.out8(0x226, 0);
        const uint32_t playing = rig.mixer().half_address((rig.mixer().fill_half ^ 1) & 1);
        const uint32_t start = (playing | 0xFF) - c.n;  // byte n sits at low byte FFh
        rig.driver().program_block(start, 0x400);
        const platform::Nanos t0 = machine.clock.now();  // the card's byte clock starts here, 22 us a byte
        // The query's first read comes 1 us after it begins.
        const auto low_read = t0 + platform::Nanos{static_cast<int64_t>((22.0 * (c.n + 1) - c.before_move) * 1000)};
        machine.wait(low_read - platform::microseconds(1) - machine.clock.now());
        rig.status().query_audible_status();
        const int frame_n = static_cast<int>((start + c.n - playing) >> 1);
        const int position = rig.status().audible_position;
        EXPECT_GE(position, frame_n) << "byte " << c.n << ", " << c.before_move << " us before the card moves";
        EXPECT_LE(position, frame_n + 1) << "byte " << c.n << ", " << c.before_move << " us before the card moves";
    }
}

TEST(StatusHistory, SnapshotDecodesEachChannelColumnOfItsHalf) {
    for (const uint16_t channels : {uint16_t{4}, uint16_t{8}}) {
        StatusRig rig(busy_tune(channels));
        const uint16_t n = rig.sound.arena.channel_count;
        const uint32_t at = rig.status().half_address(1) + rig.sound.arena.snapshot_size;  // snapshot 1 of half 1
        rig.machine.memory.write16(at, 0x0123);
        rig.machine.memory.write8(at + 2, 7);
        rig.machine.memory.write8(at + 3, 5);
        rig.machine.memory.write8(at + 4, 63);
        for (uint16_t c = 0; c < n; ++c) {
            rig.machine.memory.write8(at + 5 + c, static_cast<uint8_t>(10 + c));
            rig.machine.memory.write8(at + 5 + n + c, static_cast<uint8_t>(40 + c));
            rig.machine.memory.write8(at + 5 + 2u * n + c, static_cast<uint8_t>(80 + c));
        }
        rig.status().snapshot_count[1] = 2;
        ASSERT_EQ(rig.status().snapshots_in(1), 2) << channels << " channels";
        const StatusSnapshot s = rig.status().snapshot(1, 1);
        EXPECT_EQ(s.frame, 0x0123);
        EXPECT_EQ(s.pattern, 7);
        EXPECT_EQ(s.position, (PlayPosition{5, 63}));
        ASSERT_EQ(s.channels, n);
        for (uint16_t c = 0; c < n; ++c) {
            EXPECT_EQ(s.levels[c], 10 + c) << channels << " channels, channel " << c;
            EXPECT_EQ(s.samples[c], 40 + c) << channels << " channels, channel " << c;
            EXPECT_EQ(s.notes[c], 80 + c) << channels << " channels, channel " << c;
        }
    }
}

TEST(StatusHistory, AHalfHoldsNoMoreSnapshotsThanItHasRoomFor) {
    StatusRig rig(busy_tune());
    rig.status().snapshot_count[0] = 0xFFFF;
    EXPECT_EQ(rig.status().snapshots_in(0), rig.status().capacity());
}
