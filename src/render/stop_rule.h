#pragma once
// Where a rendered stream ends.
#include <cstdint>
#include <limits>

namespace melovra {

// The first of its limits reached ends the stream; 0 is no limit, and a rule
// with none plays for ever.
struct StopRule {
    uint64_t frames = 0;
    double seconds = 0;          // of output at the card's rate, rounded to a frame
    uint32_t loops = 0;          // where the song wraps for this time
    double longest_seconds = 0;  // a tune that never wraps stops here

    static constexpr uint64_t no_limit = std::numeric_limits<uint64_t>::max();
    // The frames the fixed limits (frames, seconds, longest) allow at `rate`;
    // no_limit when there is none.
    uint64_t frame_limit(uint16_t rate) const;
    bool forever() const { return frame_limit(1) == no_limit && loops == 0; }
};

}  // namespace melovra
