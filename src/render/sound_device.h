#pragma once
// The sound device `melovra play` hands the stream to: an SDL2 audio queue
// at the card's rate and format (unsigned 8-bit, mono or stereo), counting
// the frames it has taken so a player knows what is heard now.
#include <SDL.h>

#include <cstdint>
#include <span>
#include <stdexcept>

namespace melovra {

// No sound device to be had: one line saying why.
struct SoundDeviceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SoundDevice {
public:
    // Opened paused. Throws SoundDeviceError.
    SoundDevice(uint16_t rate, uint8_t channels);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    void queue(std::span<const uint8_t> bytes);
    // Frames of this file the device has taken so far, and those it holds.
    uint64_t played_frames() const;
    uint64_t waiting_frames() const;
    // A new file: nothing queued, nothing played.
    void clear();
    // A seek: what is queued is dropped, the count of played frames goes on.
    void drop_queued();
    void pause(bool paused);

private:
    SDL_AudioDeviceID id_ = 0;
    uint8_t channels_;
    uint64_t queued_ = 0;      // bytes, since the last clear or drop
    uint64_t dropped_at_ = 0;  // frames played before the last drop
};

}  // namespace melovra
