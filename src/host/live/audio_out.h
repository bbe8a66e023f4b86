#pragma once
// The audio device: unsigned 8-bit PCM at the card's own rate, mono or
// stereo, fed through SDL's queue. The device buffer is kept short, so what
// is queued is nearly all of the latency.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/time.h"

namespace melovra::host::live {

class AudioOut {
public:
    // Nothing (and the reason in `error`) when the system has no audio device.
    static std::unique_ptr<AudioOut> open(uint32_t rate, uint8_t channels, std::string& error);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Queues bytes in the card's format; a new format reopens the device.
    // Returns false when the device could not be reopened (no sound from
    // then on).
    bool play(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels);
    // Sound still waiting to be played.
    platform::Nanos queued() const;
    platform::Nanos duration(size_t bytes) const;
    // How much sound the device takes from the queue at a time.
    platform::Nanos buffer() const { return duration(size_t{frames_} * channels_); }
    // Lets what is queued play out, for at most `limit`.
    void drain(platform::Nanos limit) const;

private:
    AudioOut() = default;
    // Opens the device for that format; false (device_ 0) when it cannot.
    bool open_device(uint32_t rate, uint8_t channels);

    SDL_AudioDeviceID device_ = 0;
    uint32_t rate_ = 0;
    uint8_t channels_ = 0;
    uint16_t frames_ = 0;  // the device's buffer
};

}  // namespace melovra::host::live
