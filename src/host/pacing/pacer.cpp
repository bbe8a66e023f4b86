#include "host/pacing/pacer.h"

#include <algorithm>

namespace melovra::host {

using platform::Nanos;

void Pacer::audio_queued(Nanos now, Nanos duration) {
    audio_end_ = now;
    lead_ = std::clamp(duration + piece_margin, lead_, max_lead);
}

void Pacer::anchor(Nanos heard, Nanos wall) {
    anchored_ = true;
    anchor_heard_ = heard;
    anchor_wall_ = wall;
}

// The last take has played since it was first seen, for at most the
// length of the buffer: heard never passes what the device took.
Nanos Pacer::playing(Nanos taken, Nanos wall) {
    if (taken != taken_) {
        taken_ = taken;
        taken_wall_ = wall;
    }
    return taken - buffer_ + std::min(wall - taken_wall_, buffer_);
}

Pacer::Pace Pacer::pace(Nanos now, Nanos wall, Nanos queued) {
    if (!anchored_) anchor(now - lead_, wall);
    Nanos heard;
    if (queued > Nanos{}) {
        heard = playing(audio_end_ - queued, wall);
        anchor(heard, wall);  // where the wall clock takes over if the sound stops
    } else {
        heard = anchor_heard_ + (wall - anchor_wall_);
    }
    const Nanos ahead = now - heard;
    if (ahead > lead_) return {heard, ahead - lead_};
    if (ahead < lead_ - resync_after) {
        anchor(now - lead_, wall);
        return {now - lead_, Nanos{}};
    }
    return {heard, Nanos{}};
}

}  // namespace melovra::host
