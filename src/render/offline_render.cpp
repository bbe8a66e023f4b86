#include "render/offline_render.h"

#include <stdexcept>

#include "output/detection.h"
#include "shell/start_up.h"

namespace melovra {

namespace {

constexpr platform::Nanos longest_block = platform::seconds(2);

}  // namespace

void prepare_playback(SoundSystem& sound) {
    prepare_sound(sound);
    const platform::MachineConfig& config = sound.machine.config();
    // Without a configured card, sound.card stays as prepare_sound left it.
    if (config.card) sound.card = card_settings_for(*config.card);
}

void place_tune_image(SoundSystem& sound, std::span<const uint8_t> tune) {
    sound.machine.memory.write_block(arena_base, tune);
    // The tune's length, so an offset from arena_base and not a linear address.
    sound.arena.tune_end = static_cast<uint32_t>(tune.size());
}

TuneLoad tune_image(std::span<const uint8_t> tune) {
    // The lambda captures the span, not the bytes: the tune's storage must outlive every call of
    // the loader.
    return [tune](SoundSystem& sound) { place_tune_image(sound, tune); };
}

namespace {

platform::MachineConfig machine_with(platform::CardConfig::Model model, const platform::Drive& drive) {
    platform::MachineConfig config;
    config.drive = drive;
    // Only the model is chosen; the other card settings keep their defaults.
    config.card = platform::CardConfig{.model = model};
    return config;
}

}  // namespace

OfflineRenderer::OfflineRenderer(platform::CardConfig::Model model, const platform::Drive& drive, const TuneLoad& load)
    : machine_(std::make_unique<platform::Machine>(machine_with(model, drive))), sound_(*machine_) {
    prepare_playback(sound_);
    load(sound_);
    // Rows are read by the tick that ends a slice, once render_step has
    // counted the slice in fill_position: the lap begins at that frame of the
    // half being filled (no block ends while a half is rendered).
    sound_.sequencer.on_song_lap = [this] { wraps_.push_back(frames_rendered_ + sound_.mixer.fill_position); };
    sound_.driver.start_playback();
}

uint32_t OfflineRenderer::render_half(std::vector<uint8_t>& out) {
    Mixer& mixer = sound_.mixer;
    const uint16_t half = mixer.fill_half;
    const uint8_t stereo_shift = sound_.card.stereo_shift;
    uint32_t frames = 0;
    // Rendering takes no virtual time, so no block ends during these calls.
    while (mixer.fill_pending != 0) {
        const uint16_t from = mixer.fill_position;
        mixer.render_step();
        const uint16_t to = mixer.fill_position;
        const size_t at = out.size();
        out.resize(at + (uint32_t{static_cast<uint16_t>(to - from)} << stereo_shift));
        machine_->memory.read_block(mixer.half_address(half) + (uint32_t{from} << stereo_shift), std::span(out).subspan(at));
        frames += static_cast<uint16_t>(to - from);
    }
    frames_rendered_ += frames;
    // Nothing but the card's interrupt changes the fill state, so the machine
    // sleeps from one interrupt to the next until the block switch; a block
    // lasts well under a second at any rate the driver programs.
    const uint16_t block = mixer.blocks_started;
    while (mixer.blocks_started == block) {
        if (!machine_->halt(longest_block)) throw std::logic_error("offline render: the card stopped playing");
    }
    return frames;
}

}  // namespace melovra
