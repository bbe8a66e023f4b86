#pragma once
// The sequencer: steps through the order list, rows and ticks of the loaded
// tune and keeps the channel records; the effects live beside it.
#include <cstdint>

namespace melovra {

struct SoundSystem;

struct Sequencer {
    explicit Sequencer(SoundSystem& sound) : sound_(sound) {}

    uint16_t current_row = 0xFFFF;
    uint16_t order_position = 0;
    uint16_t current_pattern = 0;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t tick_counter = 0;
    uint16_t frames_per_tick = 0;
    uint16_t frames_to_next_tick = 0;
    uint16_t status_row = 0;
    uint16_t status_order_position = 0;
    uint16_t status_pattern = 0;

    void run_tick();
    void read_row();
    void set_speed_or_tempo(uint8_t value);
    void period_to_step(uint16_t channel, uint16_t period);

private:
    SoundSystem& sound_;
};

}  // namespace melovra
