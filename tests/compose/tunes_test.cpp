// The six tunes the build composes from content/tunes into
// MELOVRA_BUILD_DIR/content: inside the player's limits, of a music disk's
// size, long enough, every channel heard, and between them every effect the
// player knows.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "music/player.h"
#include "music/tune_format.h"
#include "support/files.h"
#include "support/little_endian.h"

using namespace melovra;
using test_support::le16;
using test_support::le32;

namespace {

constexpr std::array<const char*, 6> slots{"MORCATS", "MORBRAIN", "MORRATTE", "VESK_1", "VESK_2", "VESK_3"};

std::vector<uint8_t> tune_bytes(const std::string& slot) {
    const std::string path = std::string(MELOVRA_BUILD_DIR) + "/content/" + slot + ".QSX";
    if (!std::filesystem::exists(path)) ADD_FAILURE() << path << " is missing: the build's melovra_tunes target makes it";
    return test_support::read_bytes(path);
}


}  // namespace

TEST(Tunes, FitThePlayersWindowAndUseEveryEffectBetweenThem) {
    using namespace tune_layout;
    std::set<char> effects;
    int four = 0, eight = 0;
    for (const char* slot : slots) {
        const std::vector<uint8_t> b = tune_bytes(slot);
        if (b.size() < pattern_area) continue;
        SCOPED_TRACE(slot);
        EXPECT_GE(b.size(), 100'000u);
        EXPECT_LE(b.size(), 210'000u);
        const uint16_t channels = le16(b, channel_count);
        four += channels == 4;
        eight += channels == 8;
        ASSERT_TRUE(channels == 4 || channels == 8) << channels;

        // Samples start right after the last pattern, which must lie within
        // the 64 KiB the player's row offsets reach.
        const uint32_t patterns = (le32(b, sample_record(1) + sample_start) - pattern_area) / pattern_size(channels);
        EXPECT_LE(patterns * pattern_size(channels), pattern_window);
        uint32_t order_count = 0;
        while (b[order_list + order_count] != order_end) {
            EXPECT_LT(b[order_list + order_count], patterns);
            ++order_count;
        }
        EXPECT_GT(order_count, 0u);
        for (uint32_t at = pattern_area; at < pattern_area + patterns * pattern_size(channels); at += cell_size) {
            if (b[at + cell_effect] != 0) effects.insert(static_cast<char>(b[at + cell_effect]));
        }
        // The writing convention: the last sample ends at the end of the file.
        uint32_t last_end = 0;
        for (uint8_t n = 1; n <= sample_slots; ++n) last_end = std::max(last_end, le32(b, sample_record(n) + sample_end));
        EXPECT_EQ(last_end, b.size());
    }
    EXPECT_GE(four, 2);
    EXPECT_GE(eight, 2);
    EXPECT_EQ(std::string(effects.begin(), effects.end()), "ABCDGJLPSUV");
}

TEST(Tunes, PlayOneAndAHalfToFourMinutesBeforeTheyLoopPastTheIntro) {
    for (const char* slot : slots) {
        std::vector<uint8_t> bytes = tune_bytes(slot);
        if (bytes.empty()) continue;
        SCOPED_TRACE(slot);
        test::Player player(std::move(bytes), test::sb_rate);
        const uint16_t channels = player.sound.arena.channel_count;
        std::vector<bool> heard(channels, false);
        uint64_t frames = 0;
        uint16_t position = player.seq().status_order_position;
        // Ten minutes of ticks at most: a tune that never loops fails below.
        for (uint32_t tick = 0; tick < 10 * 60 * 60 * 50 / 6; ++tick) {
            frames += player.seq().frames_per_tick;
            player.tick();
            for (uint16_t c = 0; c < channels; ++c) {
                const ChannelRecord ch = player.channel(c);
                if (ch.sample_number() != 0 && ch.volume() != 0) heard[c] = true;
            }
            const uint16_t now = player.seq().status_order_position;
            if (now < position) {
                EXPECT_GT(now, 0) << "the loop should skip the intro";
                break;
            }
            position = now;
        }
        const double seconds = static_cast<double>(frames) / test::sb_rate;
        EXPECT_GE(seconds, 90);
        EXPECT_LE(seconds, 240);
        for (uint16_t c = 0; c < channels; ++c) EXPECT_TRUE(heard[c]) << "channel " << c << " never sounds";
    }
}
