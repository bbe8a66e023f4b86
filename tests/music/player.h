#pragma once
// A tune built in code, loaded into a machine without a card and primed as
// start_playback would: the sequencer runs tick by tick, nothing renders.
#include <cstdint>
#include <vector>

#include "music/channel_record.h"
#include "music/tune_writer.h"
#include "output/prime_sequencer.h"
#include "output/sound_system.h"
#include "platform/machine.h"
#include "render/render_stream.h"
#include "support/tune_fixture.h"

namespace melovra::test {

inline constexpr uint16_t sb_rate = 22222;   // mono Sound Blaster
inline constexpr uint16_t pro_rate = 22727;  // Sound Blaster Pro

inline Cell note(uint16_t period, uint8_t sample, uint8_t effect = 0, uint8_t param = 0) {
    return Cell{.period = period, .sample = sample, .effect = effect, .param = param};
}
inline Cell fx(uint8_t effect, uint8_t param) { return Cell{.effect = effect, .param = param}; }

// Sample 1: 4000 bytes, no loop, volume 64. Sample 2: 3000 bytes looping
// from 1000, volume 40, finetune 8. One empty pattern per order entry.
inline TuneSpec basic_tune(uint16_t channels = 4, std::vector<uint8_t> orders = {0}) {
    TuneSpec tune = test_support::blank_tune("test", channels, std::move(orders));
    tune.samples[0] = TuneSample{.name = "plain", .data = std::vector<int8_t>(4000, 10), .loop_start = std::nullopt};
    tune.samples[1] = TuneSample{.name = "looped", .data = std::vector<int8_t>(3000, -10), .loop_start = 1000, .volume = 40, .finetune = 8};
    return tune;
}

// The step period_to_step gives for a period: the rate's low 16 bits, ×256
// over the output rate.
inline uint16_t step_of(uint16_t period, uint16_t rate = sb_rate) {
    return static_cast<uint16_t>(((1'000'000'000u / (279u * period)) & 0xFFFF) * 256 / rate);
}

struct Player {
    explicit Player(const TuneSpec& tune, uint16_t rate = sb_rate) : Player(write_tune(tune), rate) {}
    Player(std::vector<uint8_t> image, uint16_t rate) : bytes(std::move(image)) {
        place_tune_image(sound, bytes);
        sound.driver.output_rate = rate;
        prime_sequencer(sound);
    }

    Sequencer& seq() { return sound.sequencer; }
    ChannelRecord channel(uint16_t c) { return sound.sequencer.channel(c); }
    void tick(int n = 1) { for (int i = 0; i < n; ++i) run_unmixed_tick(sound); }

    std::vector<uint8_t> bytes;
    platform::Machine machine{platform::MachineConfig{.drive = {}, .card = std::nullopt}};
    SoundSystem sound{machine};
};

}  // namespace melovra::test
