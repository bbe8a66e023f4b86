#include "host/live/audio_out.h"

#include <chrono>

#include "host/live/quiet_sound_library.h"

namespace melovra::host::live {

namespace {

// 256 frames is 11 ms at the card's rates: short enough to keep the latency
// low, long enough for the device thread's wake-ups.
constexpr Uint16 device_frames = 256;

}  // namespace

bool AudioOut::open_device(uint32_t rate, uint8_t channels) {
    // Closing the old device drops any sound still queued on it.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    rate_ = rate;
    channels_ = channels;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_U8;
    want.channels = channels;
    want.samples = device_frames;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    frames_ = have.samples;
    SDL_PauseAudioDevice(device_, 0);  // silence until sound is queued
    return true;
}

std::unique_ptr<AudioOut> AudioOut::open(uint32_t rate, uint8_t channels, std::string& error) {
    quiet_sound_library_errors();  // the caller says in one line what failed
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioOut> audio(new AudioOut());
    if (!audio->open_device(rate, channels)) {
        error = SDL_GetError();
        return nullptr;
    }
    return audio;
}

AudioOut::~AudioOut() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool AudioOut::play(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) {
    // After a failed reopening the new format is already stored, so later calls in it skip this
    // line and return false at the next.
    if ((rate != rate_ || channels != channels_) && !open_device(rate, channels)) return false;
    if (device_ == 0) return false;
    return SDL_QueueAudio(device_, bytes.data(), static_cast<Uint32>(bytes.size())) == 0;
}

platform::Nanos AudioOut::duration(size_t bytes) const {
    // A sample is one byte: at 22'050 Hz stereo a second is 44'100 bytes, so 441 bytes last 10 ms.
    const uint64_t per_second = uint64_t{rate_} * channels_;
    return platform::Nanos{per_second ? static_cast<int64_t>(bytes * 1'000'000'000ull / per_second) : 0};
}

platform::Nanos AudioOut::queued() const { return device_ ? duration(SDL_GetQueuedAudioSize(device_)) : platform::Nanos{}; }

// The limit is real time, so a device that stops taking sound cannot hold up the exit.
void AudioOut::drain(platform::Nanos limit) const {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::nanoseconds(limit.count);
    while (queued() > platform::Nanos{} && clock::now() < end) SDL_Delay(2);
}

}  // namespace melovra::host::live
