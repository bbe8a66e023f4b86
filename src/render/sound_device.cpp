/*
 * Feeds SDL's audio queue and works out progress as what was queued less what SDL still holds.
 * queued_ is in bytes and dropped_at_ in frames; a sample is one byte, so dividing by channels_
 * converts.
 */
#include "render/sound_device.h"

#include <fmt/core.h>

#include <string>

namespace melovra {

SoundDevice::SoundDevice(uint16_t rate, uint8_t channels) : channels_(channels) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw SoundDeviceError(fmt::format("no audio device ({})", SDL_GetError()));
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = channels;
    want.samples = 512;
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id_ == 0) {
        // Copied before the shutdown, which may change SDL's error text. The destructor does not
        // run when a constructor throws, so the subsystem is released here.
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw SoundDeviceError(fmt::format("no audio device ({})", why));
    }
}

SoundDevice::~SoundDevice() {
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundDevice::queue(std::span<const uint8_t> bytes) {
    if (!bytes.empty()) SDL_QueueAudio(id_, bytes.data(), static_cast<uint32_t>(bytes.size()));
    queued_ += bytes.size();
}

uint64_t SoundDevice::played_frames() const {
    // With 4000 stereo bytes queued and 1000 still held, 3000 / 2 = 1500 frames are added to the
    // base.
    return dropped_at_ + (queued_ - SDL_GetQueuedAudioSize(id_)) / channels_;
}

uint64_t SoundDevice::waiting_frames() const { return SDL_GetQueuedAudioSize(id_) / channels_; }

void SoundDevice::clear() {
    SDL_ClearQueuedAudio(id_);
    queued_ = 0;
    dropped_at_ = 0;
}

void SoundDevice::drop_queued() {
    // Taken before the queue is emptied; afterwards the dropped bytes would count as played.
    dropped_at_ = played_frames();
    SDL_ClearQueuedAudio(id_);
    queued_ = 0;
}

void SoundDevice::pause(bool paused) { SDL_PauseAudioDevice(id_, paused ? 1 : 0); }

}  // namespace melovra
