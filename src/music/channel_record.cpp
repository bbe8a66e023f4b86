#include "music/channel_record.h"

#include <cassert>

namespace melovra {

void ChannelRecord::compute_boundary() {
    const uint32_t pos = position();
    uint32_t bound = sample_end();
    uint32_t target = sample_end();
    // A looping channel that has reached or passed its loop end plays on to
    // the sample end and halts there.
    if (loop_start() != loop_end() && static_cast<int32_t>(pos) < static_cast<int32_t>(loop_end())) {
        bound = loop_end();
        target = loop_start();
    }
    // Tune offsets stay far below 2^24, so the ×256 products fit in 32 bits;
    // the distance is signed: a position past sample_end (left there by a
    // sample offset) gives a negative distance and no frames.
    const int64_t distance = static_cast<int64_t>(static_cast<int32_t>(bound << 8)) -
                             static_cast<int64_t>(static_cast<int32_t>((pos << 8) | position_fraction()));
    const uint16_t s = step();
    assert(s != 0);
    const int64_t frames = (distance <= 0 || s == 0) ? 0 : distance / s;
    set_frames_to_boundary(static_cast<int32_t>(frames));
    set_boundary_target(target);
}

}  // namespace melovra
