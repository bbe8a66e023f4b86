#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "platform/machine.h"
#include "support/audio_capture.h"
#include "support/poll.h"

using namespace melovra::platform;
using melovra::test_support::poll_until;

namespace {

constexpr uint16_t base = 0x220;

MachineConfig with_card(CardConfig::Model model, uint8_t irq = 7) {
    MachineConfig config;
    config.card = CardConfig{.model = model, .base_port = base, .irq = irq, .dma = 1};
    return config;
}

struct CardTest : ::testing::Test {
    Machine machine{with_card(CardConfig::Model::sound_blaster_pro)};
    melovra::test_support::AudioCapture host;
    void SetUp() override { machine.set_host(&host); }

    void dsp_write(int b) {
        poll_until([&] { return !(machine.in8(base + 0xC) & 0x80); });
        machine.out8(base + 0xC, static_cast<uint8_t>(b));
    }
    void reset_dsp() {
        machine.out8(base + 6, 1);
        machine.wait(microseconds(3));
        machine.out8(base + 6, 0);
        poll_until([&] { return (machine.in8(base + 0xE) & 0x80) != 0; });
        ASSERT_EQ(machine.in8(base + 0xA), 0xAA);
    }
    // Detection's way of reading a version number: until not AAh, then once more.
    uint8_t read_version_byte() {
        poll_until([&] { return machine.in8(base + 0xA) != 0xAA; });
        return machine.in8(base + 0xA);
    }
    void program_dma(uint32_t address, uint16_t count) {
        machine.out8(0x0A, 0x05);
        machine.out8(0x0C, 0x00);
        machine.out8(0x0B, 0x49);
        machine.out8(0x02, static_cast<uint8_t>(address));
        machine.out8(0x02, static_cast<uint8_t>(address >> 8));
        machine.out8(0x83, static_cast<uint8_t>(address >> 16));
        machine.out8(0x03, static_cast<uint8_t>(count));
        machine.out8(0x03, static_cast<uint8_t>(count >> 8));
        machine.out8(0x0A, 0x01);
    }
    // Stereo on, 22 us per byte, speaker on: a high-speed block of the 256
    // bytes at 40000h.
    void start_stereo_block() {
        machine.out8(base + 4, 0x0E);
        machine.out8(base + 5, static_cast<uint8_t>(machine.in8(base + 5) | 0x22));
        dsp_write(0x40);
        dsp_write(234);
        dsp_write(0xD1);
        program_dma(0x40000, 0xFF);
        dsp_write(0x48);
        dsp_write(0xFF);
        dsp_write(0x00);
        dsp_write(0x91);
    }
    // Counts block-end interrupts on line 7; acknowledges the DSP only if told.
    int interrupts = 0;
    Nanos last_interrupt{};
    bool acknowledge = true;
    Machine::Code handler;
    void install_irq7() {
        handler = machine.install_code([this](Registers&) {
            ++interrupts;
            last_interrupt = machine.clock.now();
            if (acknowledge) machine.in8(base + 0xE);
            machine.out8(0x20, 0x20);
        });
        machine.set_vector(0x0F, handler.address());
        machine.out8(0x21, machine.in8(0x21) & 0x7F);
    }
};

}  // namespace

TEST_F(CardTest, ResetGivesTheReadyByteAfterAShortDelay) {
    machine.out8(base + 6, 1);
    machine.wait(microseconds(3));
    machine.out8(base + 6, 0);
    const Nanos released = machine.clock.now();
    EXPECT_EQ(machine.in8(base + 0xE) & 0x80, 0);     // not yet
    EXPECT_EQ(machine.in8(base + 0xC) & 0x80, 0x80);  // busy until ready
    const int polls = poll_until([&] { return (machine.in8(base + 0xE) & 0x80) != 0; });
    EXPECT_GE(machine.clock.now() - released, SoundBlaster::ready_delay);
    EXPECT_LT(polls, 1000);  // detection polls at most 1000 times
    EXPECT_EQ(machine.in8(base + 0xA), 0xAA);
    EXPECT_EQ(machine.in8(base + 0xE) & 0x80, 0);  // the byte was taken
    EXPECT_EQ(machine.in8(base + 0xC) & 0x80, 0);
}

TEST_F(CardTest, WritePortIsBusyBrieflyAndDropsAByteWrittenWhileBusy) {
    reset_dsp();
    machine.out8(base + 0xC, 0xE1);
    machine.out8(base + 0xC, 0xE1);  // 1 us later: lost, the DSP is still busy
    EXPECT_EQ(machine.in8(base + 0xC) & 0x80, 0);
    EXPECT_EQ(read_version_byte(), 3);
    machine.wait(microseconds(50));
    EXPECT_EQ(machine.in8(base + 0xA), 2);
    machine.wait(microseconds(50));
    EXPECT_EQ(machine.in8(base + 0xE) & 0x80, 0);  // one answer only
}

TEST(SoundBlasterVersion, ProAnswers302AndPlainCardAnswers201) {
    for (const auto& [model, major, minor] : {std::tuple{CardConfig::Model::sound_blaster_pro, 3, 2},
                                              std::tuple{CardConfig::Model::sound_blaster, 2, 1}}) {
        Machine machine(with_card(model));
        machine.out8(base + 6, 1);
        machine.out8(base + 6, 1);
        machine.out8(base + 6, 1);
        machine.out8(base + 6, 0);
        poll_until([&] { return (machine.in8(base + 0xE) & 0x80) != 0; });
        ASSERT_EQ(machine.in8(base + 0xA), 0xAA);
        poll_until([&] { return !(machine.in8(base + 0xC) & 0x80); });
        machine.out8(base + 0xC, 0xE1);
        // Read until not AAh, then once more; the same for the minor number
        // right after, without a pause.
        auto version_byte = [&] {
            poll_until([&] { return machine.in8(base + 0xA) != 0xAA; });
            return machine.in8(base + 0xA);
        };
        EXPECT_EQ(version_byte(), major);
        EXPECT_EQ(version_byte(), minor);
    }
}

TEST_F(CardTest, SilenceProbeInterruptsAfterItsTwoSamples) {
    reset_dsp();
    install_irq7();
    for (const int b : {0x40, 0xE7, 0x80, 0x01, 0x00}) dsp_write(b);
    const Nanos started = machine.clock.now();
    machine.wait(microseconds(49));
    EXPECT_EQ(interrupts, 0);
    machine.wait(microseconds(2));
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(last_interrupt - started, microseconds(50));
    // Only time passes: the host's stream stays the playback's, at its rate.
    EXPECT_TRUE(host.bytes.empty());
}

TEST_F(CardTest, DmaBlockPlaysAtTheTimeConstantRateAndInterruptsAtItsEnd) {
    reset_dsp();
    install_irq7();
    for (uint32_t i = 0; i < 100; ++i) machine.memory.write8(0x31000 + i, static_cast<uint8_t>(i));
    dsp_write(0x40);
    dsp_write(0xD3);  // 45 us per byte: 22,222 bytes per second
    dsp_write(0xD1);
    program_dma(0x31000, 99);
    dsp_write(0x14);
    dsp_write(99);
    dsp_write(0);
    const Nanos started = machine.clock.now();
    machine.wait(microseconds(45 * 40 + 10));
    // The current address follows the bytes played up to this very moment.
    const uint8_t lo = machine.in8(0x02);
    const uint16_t address = static_cast<uint16_t>(lo | (machine.in8(0x02) << 8));
    EXPECT_EQ(address, 0x1000 + 40);
    machine.wait(started + microseconds(45 * 100) - nanoseconds(1) - machine.clock.now());
    EXPECT_EQ(interrupts, 0);
    machine.wait(nanoseconds(1));
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(last_interrupt - started, microseconds(45 * 100));
    ASSERT_EQ(host.bytes.size(), 100u);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(host.bytes[i], i);
    EXPECT_EQ(host.rate, 22222u);
    EXPECT_EQ(host.channels, 1);
}

TEST_F(CardTest, HighSpeedBlockIgnoresHaltAndPlaysStereoOnThePro) {
    reset_dsp();
    install_irq7();
    machine.memory.fill(0x40000, 0x100, 0x33);
    start_stereo_block();
    machine.wait(microseconds(22 * 10));
    dsp_write(0xD0);  // a high-speed block is deaf to commands
    dsp_write(0xD3);
    machine.wait(microseconds(22 * 256));
    EXPECT_EQ(interrupts, 1);
    ASSERT_EQ(host.bytes.size(), 256u);
    EXPECT_EQ(host.bytes.back(), 0x33);  // the speaker stayed on
    EXPECT_EQ(host.channels, 2);
    EXPECT_EQ(host.rate, 22727u);
    dsp_write(0xD3);  // after the block it listens again
    EXPECT_FALSE(machine.sound_blaster->speaker_on());
}

TEST_F(CardTest, UnacknowledgedInterruptRaisesNoSecondEdgeAndResetStopsABlock) {
    reset_dsp();
    install_irq7();
    acknowledge = false;
    dsp_write(0x40);
    dsp_write(0xE7);
    for (int i = 0; i < 2; ++i) {
        for (const int b : {0x80, 0x01, 0x00}) dsp_write(b);
        machine.wait(microseconds(100));
    }
    EXPECT_EQ(interrupts, 1);  // the line never went low
    machine.in8(base + 0xE);
    for (const int b : {0x80, 0x01, 0x00}) dsp_write(b);
    machine.wait(microseconds(100));
    EXPECT_EQ(interrupts, 2);

    // A reset in the middle of a block: nothing more plays, no interrupt.
    machine.in8(base + 0xE);
    for (const int b : {0x80, 0xFF, 0x00}) dsp_write(b);
    machine.wait(microseconds(500));
    EXPECT_TRUE(machine.sound_blaster->playing());
    reset_dsp();
    const size_t played = host.bytes.size();
    machine.wait(milliseconds(20));
    EXPECT_FALSE(machine.sound_blaster->playing());
    EXPECT_EQ(host.bytes.size(), played);
    EXPECT_EQ(interrupts, 2);
}

// stop_playback resets the DSP in the middle of a block, then switches stereo
// off. A reset after the left byte of a frame must not leave that byte to be
// handed over on its own: the host gets whole stereo frames only, or every
// frame after it (the next tune's, in a capture) would swap left and right.
TEST_F(CardTest, ResetInsideAStereoFrameHandsTheHostWholeFramesOnly) {
    struct Chunks : HostPort {
        size_t bytes = 0;
        std::vector<uint8_t> channels;
        void audio_output(std::span<const uint8_t> b, uint32_t, uint8_t c) override {
            bytes += b.size();
            channels.push_back(c);
        }
    } chunks;
    machine.set_host(&chunks);
    machine.memory.fill(0x40000, 0x100, 0x33);
    // Two cuts a byte period apart: one of them falls inside a frame.
    for (const int bytes_before_cut : {11, 12}) {
        reset_dsp();
        start_stereo_block();
        machine.wait(microseconds(22 * bytes_before_cut + 11));
        machine.out8(base + 6, 1);
        machine.out8(base + 6, 0);
        machine.out8(base + 4, 0x0E);
        machine.out8(base + 5, static_cast<uint8_t>(machine.in8(base + 5) & ~0x22));
        EXPECT_EQ(chunks.bytes % 2, 0u) << "after a cut " << bytes_before_cut << " bytes into the block";
    }
    EXPECT_GT(chunks.bytes, 20u);
    EXPECT_TRUE(std::all_of(chunks.channels.begin(), chunks.channels.end(), [](uint8_t c) { return c == 2; }));
}

TEST(SoundBlasterMixer, ProKeepsMasterVolumeAndPlainCardHasNoMixer) {
    Machine pro(with_card(CardConfig::Model::sound_blaster_pro));
    pro.out8(base + 4, 0x22);
    const uint8_t before = pro.in8(base + 5);
    pro.out8(base + 5, 0xF3);
    pro.out8(base + 4, 0x22);
    EXPECT_EQ(pro.in8(base + 5), 0xF3);
    pro.out8(base + 5, before);
    EXPECT_EQ(pro.sound_blaster->mixer_register(0x22), before);

    Machine plain(with_card(CardConfig::Model::sound_blaster));
    plain.out8(base + 4, 0x22);
    plain.out8(base + 5, 0xF3);
    EXPECT_EQ(plain.in8(base + 5), 0xFF);
    EXPECT_FALSE(plain.sound_blaster->stereo());

    MachineConfig no_card;
    no_card.card.reset();
    Machine none(no_card);
    EXPECT_EQ(none.sound_blaster, nullptr);
    EXPECT_EQ(none.in8(base + 0xE), 0xFF);
}

// A host that neither plays nor keeps the bytes is handed each block at its
// end; one that wants them again gets them every 128 bytes from then on. The
// bytes and the interrupt's moment are the same either way.
TEST_F(CardTest, AHostThatWantsNoAudioGetsTheSameBytesAtTheBlockEnd) {
    struct Counted : melovra::test_support::AudioCapture {
        bool wanted = true;
        std::vector<Nanos> handed_at;
        const Clock* clock = nullptr;
        void audio_output(std::span<const uint8_t> b, uint32_t r, uint8_t c) override {
            AudioCapture::audio_output(b, r, c);
            handed_at.push_back(clock->now());
        }
        bool wants_audio() const override { return wanted; }
    };
    for (uint32_t i = 0; i < 0x100; ++i) machine.memory.write8(0x40000 + i, static_cast<uint8_t>(i * 7));
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<Nanos> ends;
    for (const bool wanted : {true, false}) {
        Counted listener;
        listener.clock = &machine.clock;
        listener.wanted = wanted;
        machine.set_host(&listener);
        reset_dsp();
        install_irq7();
        interrupts = 0;
        start_stereo_block();
        const Nanos started = machine.clock.now();
        machine.wait(microseconds(22 * 256));
        EXPECT_EQ(interrupts, 1) << "wanted " << wanted;
        ends.push_back(last_interrupt - started);
        bytes.push_back(listener.bytes);
        if (wanted) {
            EXPECT_GE(listener.handed_at.size(), 2u);
        } else {
            // Nothing between the start and the end of the block.
            ASSERT_EQ(listener.handed_at.size(), 1u);
            EXPECT_EQ(listener.handed_at[0], last_interrupt);
        }
        machine.set_host(nullptr);
    }
    EXPECT_EQ(bytes[0], bytes[1]);
    EXPECT_EQ(ends[0], ends[1]);

    // A host that starts wanting the bytes in the middle of a block gets them
    // from the next 128-byte step on, not at the end.
    Counted listener;
    listener.clock = &machine.clock;
    listener.wanted = false;
    machine.set_host(&listener);
    start_stereo_block();
    const Nanos started = machine.clock.now();
    machine.wait(microseconds(22 * 10));
    listener.wanted = true;
    machine.set_host(&listener);
    machine.wait(microseconds(22 * 200));
    ASSERT_FALSE(listener.handed_at.empty());
    EXPECT_LE(listener.handed_at[0] - started, microseconds(22 * (10 + 128)));
}
