/*
 * Runs host::FramePacing on a machine whose virtual clock the test moves itself, and records the
 * time of each callback. The recorded times are compared exactly with retrace starts plus the
 * pacer's lead. The last test uses no clock: it checks the rate and channel count that
 * expected_format derives from a card model.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/pacing/frame_pacing.h"
#include "platform/machine.h"

using namespace melovra;
using host::Pacer;
using platform::Nanos;

TEST(FramePacing, PacesOnceAFrameALeadAfterEachRetraceStartUntilDestroyed) {
    platform::Machine m(platform::MachineConfig{});
    Pacer pacer;
    std::vector<Nanos> paced;
    {
        host::FramePacing pacing(m, pacer, [&] { paced.push_back(m.clock.now()); });
        // Frame 3 is due at exactly this time and must have run, so frames 0 to 3 give four
        // entries.
        m.clock.advance_to(platform::Vga::retrace_start(3) + Pacer::base_lead);
        ASSERT_EQ(paced.size(), 4u);
        for (uint64_t n = 0; n < paced.size(); ++n) EXPECT_EQ(paced[n], platform::Vga::retrace_start(n) + Pacer::base_lead) << n;
        // A longer lead moves the frames scheduled after it (the next one
        // is on the clock already).
        pacer.audio_queued(m.clock.now(), platform::milliseconds(40));
        ASSERT_GT(pacer.lead(), Pacer::base_lead);
        // Frame 5 is due only after the longer lead; stopping at the base lead would leave five
        // entries.
        m.clock.advance_to(platform::Vga::retrace_start(5) + pacer.lead());
        ASSERT_EQ(paced.size(), 6u);
        EXPECT_EQ(paced[4], platform::Vga::retrace_start(4) + Pacer::base_lead);
        EXPECT_EQ(paced[5], platform::Vga::retrace_start(5) + pacer.lead());
    }
    // The pacing object ended with the block above, so fourteen more frames' worth of time must
    // add nothing.
    m.clock.advance_to(platform::Vga::retrace_start(20));
    EXPECT_EQ(paced.size(), 6u);  // gone with its host
}

TEST(FramePacing, PacesEveryNthFrameALeadAfterItsRetraceStart) {
    for (const uint32_t apart : {2u, 3u}) {
        platform::Machine m(platform::MachineConfig{});
        Pacer pacer;
        std::vector<Nanos> paced;
        host::FramePacing pacing(m, pacer, [&] { paced.push_back(m.clock.now()); }, apart);
        // With apart = 3 the target is retrace 12, and frames 0, 3, 6, 9 and 12 make the five
        // entries.
        m.clock.advance_to(platform::Vga::retrace_start(4 * apart) + Pacer::base_lead);
        ASSERT_EQ(paced.size(), 5u) << apart;
        for (uint64_t n = 0; n < paced.size(); ++n) {
            EXPECT_EQ(paced[n], platform::Vga::retrace_start(n * apart) + Pacer::base_lead) << apart << " " << n;
        }
    }
}

TEST(FramePacing, TheCardsExpectedFormatIsItsDriversRateAndChannels) {
    using Model = platform::CardConfig::Model;
    const struct {
        Model model;
        uint32_t rate;
        uint8_t channels;
    } cases[] = {{Model::sound_blaster_pro, 22'727, 2}, {Model::sound_blaster, 22'222, 1}};
    for (const auto& c : cases) {
        platform::CardConfig card;
        card.model = c.model;
        EXPECT_EQ(host::expected_format(card), (std::pair<uint32_t, uint8_t>{c.rate, c.channels}));
    }
}
