#include "music/channel_record.h"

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
    // Distance in 1/256 source bytes, as a signed 32-bit difference: tune
    // offsets stay below 2^24, so the ×256 products fit in 32 bits and the
    // wrapped difference is exact. A position past sample_end (left there by
    // a sample offset) is a negative distance: no frames, the channel halts
    // before it mixes one, instead of counting a huge unsigned number.
    const auto distance = static_cast<int32_t>((bound << 8) - ((pos << 8) + position_fraction()));
    // A step of 0 (a halted channel) has no frames to count; callers never
    // pass one, and no division may depend on that.
    const uint16_t s = step();
    set_frames_to_boundary(distance <= 0 || s == 0 ? 0 : distance / s);
    set_boundary_target(target);
}

}  // namespace melovra
