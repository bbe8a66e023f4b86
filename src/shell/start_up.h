#pragma once
// The program's start-up choices, and the steps of its start-up that every
// run of the player repeats: the shell's own and the offline renderer's.
#include <cstdint>

#include "output/sound_system.h"
#include "platform/machine_config.h"

namespace melovra {

inline constexpr uint16_t program_paragraphs = 18750;  // the shell's block after its resize: 300,000 bytes
inline constexpr uint16_t wanted_output_rate = 22000;  // frames a second asked of the card
inline constexpr uint16_t wanted_render_calls_per_second = 57;

// The program's memory block shrunk to program_paragraphs, which gives the
// rest of conventional memory back for the redirector, the loader and the
// DMA block (the result is not looked at); the driver's two output settings
// stored for the first start_playback.
void prepare_sound(SoundSystem& sound);

// The rate the program plays at on a card of this model: what the card's
// divider makes of wanted_output_rate (22,727 Hz on a Pro, 22,222 Hz on a
// Sound Blaster).
uint16_t output_rate_of(platform::CardConfig::Model model);

}  // namespace melovra
