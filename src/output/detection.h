#pragma once
// Sound card detection: finds a Sound Blaster by resetting its DSP at each
// candidate base port, shows its DSP version, finds its interrupt line (or
// asks for it), tells a Pro from a mono card by its mixer chip, and reports
// every step on the text screen.
#include <array>
#include <cstdint>

#include "output/card_settings.h"
#include "platform/machine_config.h"

namespace melovra {

// The base ports detection resets a DSP at, in this order; a card at any
// other port the machine can have (270h, 280h) is not found.
inline constexpr std::array<uint16_t, 6> candidate_ports = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};

struct SoundSystem;

// The card settings detection finds for this card.
CardSettings card_settings_for(const platform::CardConfig& card);

// Leaves the four card settings in sound.card (sb_base_port 0 = no card).
void detect_sound_card(SoundSystem& sound);

}  // namespace melovra
