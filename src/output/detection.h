#pragma once
// Sound card detection: finds a Sound Blaster by resetting its DSP at each
// candidate base port, shows its DSP version, finds its interrupt line (or
// asks for it), tells a Pro from a mono card by its mixer chip, and reports
// every step on the text screen.
namespace melovra {

struct SoundSystem;

// Leaves the four card settings in sound.card (sb_base_port 0 = no card).
void detect_sound_card(SoundSystem& sound);

}  // namespace melovra
