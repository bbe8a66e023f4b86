#pragma once
// What the virtual PC hands to whoever runs it: console text, finished video
// frames and the bytes the sound card played. The default does nothing, so a
// machine without a host (a unit test) simply discards them.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/video_frame.h"

namespace melovra::platform {

class HostPort {
public:
    virtual ~HostPort() = default;
    // Text the console shows, already UTF-8.
    virtual void console_output(std::string_view /*utf8*/) {}
    // A frame at the start of each vertical retrace.
    virtual void video_frame(const VideoFrame& /*frame*/) {}
    // A host that neither shows nor keeps frames says so, and the VGA spares
    // itself assembling them; nothing the program sees depends on it.
    virtual bool wants_video_frames() const { return true; }
    // Bytes the card has just played: unsigned 8-bit PCM, interleaved.
    virtual void audio_output(std::span<const uint8_t> /*bytes*/, uint32_t /*rate*/, uint8_t /*channels*/) {}
    // A host that neither plays nor keeps the card's bytes says so, and the
    // card hands them over at the end of each block instead of every few
    // milliseconds; nothing the program sees depends on it.
    virtual bool wants_audio() const { return true; }
    // The BIOS waits for a key and none is buffered; a host that will never
    // deliver one again stops the run here (by throwing HostStop).
    virtual void key_wait_idle() {}
};

// What a machine without a host hands its output to: nobody.
class NoHost : public HostPort {
public:
    bool wants_video_frames() const override { return false; }
    bool wants_audio() const override { return false; }
};

}  // namespace melovra::platform
