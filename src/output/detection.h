#pragma once
// Sound card detection: finds a Sound Blaster by resetting its DSP at each
// candidate base port, shows its DSP version, finds its interrupt line (or
// asks for it), tells a Pro from a mono card by its mixer chip, and reports
// every step on the text screen.
#include "output/card_settings.h"
#include "platform/machine_config.h"

namespace melovra {

struct SoundSystem;

// The card settings detection finds for this card.
CardSettings card_settings_for(const platform::CardConfig& card);

// Leaves the four card settings in sound.card (sb_base_port 0 = no card).
void detect_sound_card(SoundSystem& sound);

}  // namespace melovra
