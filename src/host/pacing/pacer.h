#pragma once
// Pacing a live run. The machine runs far faster than real time; the live
// host holds it back so that virtual time stays a small, steady lead ahead of
// what the listener hears. While sound plays, "heard" follows the audio
// device's own clock, so the queue never runs dry: the device takes sound
// from its queue a buffer at a time (the end of what it took is the end of the
// sound handed to it minus what still waits in the queue) and plays that
// buffer while the queue stands still, so between two takes the wall clock
// says how far into the buffer the listener is. That keeps "heard" moving
// smoothly, and the host can sleep until the moment it waits for instead of
// looking again and again until the next take. Without sound (no card, or
// between tunes) virtual time runs on with the wall clock.
#include "platform/time.h"

namespace melovra::host {

class Pacer {
public:
    // The lead is the latency: sound and picture reach the user this much
    // after the machine made them.
    static constexpr platform::Nanos base_lead = platform::milliseconds(35);
    // Sound arriving in longer pieces needs a longer lead, or the queue would
    // run dry before the next piece comes. The margin covers the buffer the
    // device plays while it waits for its next take, and the pacing period.
    static constexpr platform::Nanos piece_margin = platform::milliseconds(25);
    static constexpr platform::Nanos max_lead = platform::milliseconds(500);
    // Further behind than this (the host was held up), the run does not try
    // to catch up but goes on from where it is.
    static constexpr platform::Nanos resync_after = platform::milliseconds(100);

    struct Pace {
        platform::Nanos heard;  // the virtual moment the user hears and sees now
        platform::Nanos sleep;  // how long to wait before virtual time goes on
    };

    // The audio device takes its sound `buffer` at a time (nothing: the pacer
    // counts taken sound as heard).
    void device_buffer(platform::Nanos buffer) { buffer_ = buffer; }

    // Sound of `duration` handed to the audio device; it ends at virtual time
    // `now`.
    void audio_queued(platform::Nanos now, platform::Nanos duration);

    // At virtual time `now` and wall time `wall`, with `queued` of sound still
    // waiting in the audio device.
    Pace pace(platform::Nanos now, platform::Nanos wall, platform::Nanos queued);

    platform::Nanos lead() const { return lead_; }

private:
    void anchor(platform::Nanos heard, platform::Nanos wall);
    platform::Nanos playing(platform::Nanos taken, platform::Nanos wall);

    platform::Nanos lead_ = base_lead;
    platform::Nanos audio_end_{};
    bool anchored_ = false;
    platform::Nanos anchor_heard_{}, anchor_wall_{};
    platform::Nanos buffer_{};
    platform::Nanos taken_{}, taken_wall_{};  // the end of the device's last take, and when it was first seen
};

}  // namespace melovra::host
