/*
 * Runs detect_sound_card on simulated machines and checks what it prints, which settings it leaves
 * and that the interrupt mask and vectors are as before. Rig ties a Console, a Machine and a
 * SoundSystem together; keys are pressed before detection starts, because the call does not return
 * until it is done. The expected console text is put together from the message pieces below, in
 * the order they are printed. Later cases replace the card with a FakeDsp or raise a second
 * interrupt line in the middle of the probe.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "data/program_image.h"
#include "output/detection.h"
#include "output/sound_system.h"
#include "platform/cp437.h"
#include "platform/exits.h"

using namespace melovra;
using platform::CardConfig;
using platform::MachineConfig;

namespace {

// Collects the console and refuses to wait for a key that never comes.
struct Console : platform::HostPort {
    std::string text;
    void console_output(std::string_view utf8) override { text += utf8; }
    // Throwing turns a wait for a missing key into a failure instead of an endless loop, so a case
    // must press every key that detection asks for.
    void key_wait_idle() override { throw platform::HostStop{3, "key wait with no key left"}; }
};

MachineConfig config_for(std::optional<CardConfig> card) {
    MachineConfig c;
    c.card = card;
    return c;
}

// console is declared first because the machine keeps a pointer to it, and machine comes before
// sound because sound is constructed from it. Members are built in this order and destroyed in
// reverse.
struct Rig {
    explicit Rig(std::optional<CardConfig> card) : machine(config_for(card)), sound(machine) {
        machine.set_host(&console);
    }
    void press(std::initializer_list<uint8_t> scan_codes) {
        for (uint8_t s : scan_codes) {
            machine.keyboard.receive(s);
            // A key's release code is its press code with bit 7 set, so 0x39 is followed by 0xB9.
            machine.keyboard.receive(static_cast<uint8_t>(s | 0x80));
        }
    }
    std::array<platform::FarPtr, 4> probe_vectors() const {
        return {machine.vector(0x0F), machine.vector(0x0D), machine.vector(0x0B), machine.vector(0x0A)};
    }
    Console console;
    platform::Machine machine;
    SoundSystem sound;
};

// The console as the teletype feeds it: CR and LF act, every other byte is a glyph.
std::string cp437(const std::string& s) {
    // A teletype stream keeps text that a later line overwrites on screen, so progress lines
    // ending in a bare CR stay in the transcript and must be expected there.
    std::string out;
    for (const char c : s) out += (c == '\r' || c == '\n') ? std::string(1, c) : std::string(platform::cp437_glyph(static_cast<uint8_t>(c)));
    return out;
}

const std::string searching = cp437(" \xFE Searching for base address...         \r");
const std::string no_card = cp437(" \xFB Sorry, no soundblaster could be found!\r\n");
std::string found(const char* port) { return cp437(std::string(" \xFB Soundblaster base address found at ") + port + "\r\n"); }
std::string version(const char* v) {
    return cp437(std::string(" \xFE Detecting DSP version...              \r \xFB DSP version detected is: ") + v + "\r\n");
}
const std::string irq_progress = cp437(" \xFE Detecting IRQ...                      \r");
std::string irq_found(char digit) { return cp437(std::string(" \xFB IRQ detected OK. IRQ number is: ") + digit + "\r\n"); }
const std::string prompt = cp437(
    " ! DMA IRQ not detected. Please enter Your DMA IRQ (2, 3, 5, 7, 0 = 10)     \r\n"
    "   manually. We feel deeply sorry for the inconvenience. We're so stupid!   \r\n");
const std::string mixer = cp437(" \xFE Detecting mixer chip...               \r");
const std::string pro = cp437(" \xFB Soundblaster Pro card found           \r\n");
const std::string mono = cp437(" \xFB Soundblaster mono card found          \r\n");
const std::string any_key = cp437(" \xF9 Strike the 'any' key!");

constexpr uint8_t key_space = 0x39, key_4 = 0x05, key_0 = 0x0B;

}  // namespace

TEST(Detection, ReportsEachMachineAndLeavesItsSettings) {
    using Model = CardConfig::Model;
    struct Case {
        const char* name;
        std::optional<CardConfig> card;
        std::initializer_list<uint8_t> keys;
        std::string transcript;
        CardSettings expected;
    };
    const Case cases[] = {
        {"Pro at 220h on line 7", CardConfig{Model::sound_blaster_pro, 0x220, 7, 1}, {key_space},
         searching + found("220h") + version("3.02") + irq_progress + irq_found('7') + mixer + pro + any_key, {0x220, 7, 1, 1}},
        {"plain card at 240h on line 5", CardConfig{Model::sound_blaster, 0x240, 5, 1}, {key_space},
         searching + found("240h") + version("2.01") + irq_progress + irq_found('5') + mixer + mono + any_key, {0x240, 5, 1, 0}},
        {"card at 260h on line 3", CardConfig{Model::sound_blaster_pro, 0x260, 3, 1}, {key_space},
         searching + found("260h") + version("3.02") + irq_progress + irq_found('3') + mixer + pro + any_key, {0x260, 3, 1, 1}},
        {"card on line 2", CardConfig{Model::sound_blaster, 0x210, 2, 1}, {key_space},
         searching + found("210h") + version("2.01") + irq_progress + irq_found('2') + mixer + mono + any_key, {0x210, 2, 1, 0}},
        {"card on line 10: keys 4 then 0", CardConfig{Model::sound_blaster_pro, 0x220, 10, 1}, {key_4, key_0, key_space},
         searching + found("220h") + version("3.02") + irq_progress + prompt + mixer + pro + any_key, {0x220, 10, 1, 1}},
        {"no card", std::nullopt, {}, searching + no_card, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.card);
        rig.press(c.keys);
        // Taken before detection, which hooks vectors and changes the mask while it looks for the
        // interrupt line.
        const uint8_t mask = rig.machine.pic.master_mask();
        const auto vectors = rig.probe_vectors();
        detect_sound_card(rig.sound);
        EXPECT_EQ(rig.console.text, c.transcript);
        EXPECT_EQ(rig.sound.card.sb_base_port, c.expected.sb_base_port);
        EXPECT_EQ(rig.sound.card.irq_number, c.expected.irq_number);
        EXPECT_EQ(rig.sound.card.dma_channel, 1);
        EXPECT_EQ(rig.sound.card.stereo_shift, c.expected.stereo_shift);
        EXPECT_EQ(rig.machine.pic.master_mask(), mask);
        EXPECT_EQ(rig.probe_vectors(), vectors);
        // Zero keys left shows that each pressed key was taken, including the refused 4.
        EXPECT_EQ(rig.machine.bios.buffered_keys(), 0u);
        if (rig.machine.sound_blaster && rig.machine.sound_blaster->is_pro()) {
            // A newly built card supplies the power-on value of register 22h, the master volume.
            // Looking for the mixer chip must leave that value in place.
            EXPECT_EQ(rig.machine.sound_blaster->mixer_register(0x22), platform::SoundBlaster(rig.machine, *c.card).mixer_register(0x22));
        }
    }
}

namespace {

// A port range that looks like a card but is not one: either data without
// the ready byte, or a DSP that answers its reset and then goes silent.
struct FakeDsp : platform::PortDevice {
    enum class Kind { wrong_ready_byte, never_ready_to_write, version_never_comes } kind;
    explicit FakeDsp(Kind k) : kind(k) {}
    // Offset 0xE always reports data waiting and 0xA always delivers the same byte. Bit 7 at 0xC
    // means busy, so never_ready_to_write blocks the first command, while version_never_comes
    // accepts it but then repeats 0xAA, the reset answer, for ever.
    uint8_t read(uint16_t port) override {
        switch (port & 0xF) {
        case 0xE: return 0x80;
        case 0xA: return kind == Kind::wrong_ready_byte ? 0x55 : 0xAA;
        case 0xC: return kind == Kind::never_ready_to_write ? 0x80 : 0x00;
        default: return 0xFF;
        }
    }
    void write(uint16_t, uint8_t) override {}
};

}  // namespace

TEST(Detection, PassesOverAPortWithDataButNoReadyByte) {
    Rig rig(CardConfig{CardConfig::Model::sound_blaster_pro, 0x220, 7, 1});
    FakeDsp fake(FakeDsp::Kind::wrong_ready_byte);
    rig.machine.ports.map(0x210, 0x21F, &fake);
    rig.press({key_space});
    detect_sound_card(rig.sound);
    EXPECT_EQ(rig.sound.card.sb_base_port, 0x220);
}

TEST(Detection, ACardThatStopsAnsweringEndsInBoundedTimeWithNoCard) {
    for (const auto kind : {FakeDsp::Kind::never_ready_to_write, FakeDsp::Kind::version_never_comes}) {
        Rig rig(std::nullopt);
        FakeDsp fake(kind);
        rig.machine.ports.map(0x230, 0x23F, &fake);
        const uint8_t mask = rig.machine.pic.master_mask();
        const auto vectors = rig.probe_vectors();
        detect_sound_card(rig.sound);
        // The port was found and printed first, so it has to be cleared again when the version
        // step gives up.
        EXPECT_EQ(rig.sound.card.sb_base_port, 0);
        EXPECT_EQ(rig.console.text, searching + found("230h") + cp437(" \xFE Detecting DSP version...              \r") + no_card);
        // Simulated time, so the limit checks the driver's own timeouts and not the speed of the
        // host.
        EXPECT_LT(rig.machine.clock.now(), platform::seconds(2));
        EXPECT_EQ(rig.machine.pic.master_mask(), mask);
        EXPECT_EQ(rig.probe_vectors(), vectors);
    }
}

TEST(Detection, TheLastLineToFireDuringTheProbeWins) {
    Rig rig(CardConfig{CardConfig::Model::sound_blaster_pro, 0x220, 7, 1});
    rig.press({key_space});
    // Another device on line 3 interrupts after the card, inside the probe's 10 ms.
    platform::Clock::Timer raise(rig.machine.clock, [&] { rig.machine.pic.raise(3); });
    // The callback reschedules its own timer, so the timer needs a name before it is built. The
    // optional gives it one, and std::function stands in for the lambda's type, which cannot be
    // written here.
    std::optional<platform::Clock::Timer<std::function<void()>>> poll;
    poll.emplace(rig.machine.clock, [&] {
        if (rig.console.text.find("Detecting IRQ") != std::string::npos) {
            raise.schedule_in(platform::milliseconds(2));
            return;
        }
        poll->schedule_in(platform::microseconds(100));
    });
    poll->schedule_in(platform::microseconds(100));
    detect_sound_card(rig.sound);
    EXPECT_EQ(rig.sound.card.irq_number, 3);
}
