#pragma once
// Rendering a tune offline: a machine without a host, the real sequencer,
// mixer and driver, and virtual time advanced between halves, so that every
// half is filled exactly as the program fills it when its control loop keeps
// up — by render_step calls of the full budget, the last one cut at the
// half's end. The stream is what render_step wrote, in order; from its second
// half on the card plays the same bytes (the first block it plays is the
// silence start_playback put in half 0).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "output/sound_system.h"
#include "platform/machine.h"

namespace melovra {

// What the shell has done besides loading a tune when it first calls
// start_playback: prepare_sound, and the machine's card taken as detected.
void prepare_playback(SoundSystem& sound);

// Puts a tune into the arena: load_tune from the machine's drive, or an
// image written there directly.
using TuneLoad = std::function<void(SoundSystem&)>;
// The file's bytes at the arena start, as load_tune leaves them.
void place_tune_image(SoundSystem& sound, std::span<const uint8_t> tune);
TuneLoad tune_image(std::span<const uint8_t> tune);

class OfflineRenderer {
public:
    // Starts playback on a machine with this card whose DOS serves `drive`,
    // of the tune `load` puts into the arena.
    OfflineRenderer(platform::CardConfig::Model model, const platform::Drive& drive, const TuneLoad& load);

    // Fills the next half and appends its bytes to `out`, then lets virtual
    // time run until the card has started to play it. Returns the frames.
    uint32_t render_half(std::vector<uint8_t>& out);

    uint16_t output_rate() const { return sound_.driver.output_rate; }
    uint8_t channels() const { return static_cast<uint8_t>(1u << sound_.card.stereo_shift); }
    platform::Machine& machine() { return *machine_; }
    SoundSystem& sound() { return sound_; }

    // Order wraps seen so far and the stream frame at which each began: the
    // song coming round, as the sequencer's on_song_lap tells it.
    const std::vector<uint64_t>& wraps() const { return wraps_; }

private:
    std::unique_ptr<platform::Machine> machine_;
    SoundSystem sound_;
    uint64_t frames_rendered_ = 0;
    std::vector<uint64_t> wraps_;
};

}  // namespace melovra
