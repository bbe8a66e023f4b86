#pragma once
// A machine with a card, prepared as the shell leaves it before its first
// start_playback, and a host that keeps every byte the card played.
#include <cstdint>
#include <string>
#include <vector>

#include "output/sound_system.h"
#include "platform/machine.h"
#include "render/render_stream.h"
#include "support/audio_capture.h"
#include "support/poll.h"

namespace melovra::test {

inline platform::MachineConfig card_machine(platform::CardConfig::Model model, uint8_t irq = 7, uint32_t conventional_kb = 640) {
    platform::MachineConfig config;
    config.conventional_kb = conventional_kb;
    config.card = platform::CardConfig{.model = model, .base_port = 0x220, .irq = irq, .dma = 1};
    return config;
}

struct PlaybackRig {
    explicit PlaybackRig(const std::vector<uint8_t>& tune, platform::MachineConfig config = card_machine(platform::CardConfig::Model::sound_blaster_pro))
        : machine(std::move(config)) {
        machine.set_host(&host);
        prepare_playback(sound);
        place_tune_image(sound, tune);
    }

    Mixer& mixer() { return sound.mixer; }
    Driver& driver() { return sound.driver; }

    // Row r of the text screen, 80 characters.
    std::string text_row(int r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row.push_back(static_cast<char>(machine.memory.read8(platform::Vga::text_base + 2u * (80 * r + c))));
        return row;
    }

    // Renders until the fill half is complete, as the control loop does.
    void fill() {
        test_support::poll_until([&] { return sound.mixer.fill_pending == 0; }, [&] { sound.mixer.render_step(); });
    }
    // Lets virtual time run until the card starts its next block.
    void until_next_block() {
        const uint16_t block = sound.mixer.blocks_started;
        test_support::poll_until([&] { return sound.mixer.blocks_started != block; }, [&] { machine.idle(platform::milliseconds(1)); });
    }

    platform::Machine machine;
    SoundSystem sound{machine};
    test_support::AudioCapture host;
};

}  // namespace melovra::test
