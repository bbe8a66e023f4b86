#pragma once
// The pictures a host that shows the run as it goes (live, web) holds back
// until their moment is heard: each frame is kept with the virtual time it
// was made, and shown when the sound made with it reaches the user.
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "platform/time.h"
#include "platform/video_frame.h"

namespace melovra::host {

class WaitingFrames {
public:
    // A still picture comes 70 times a second; only a change is kept (from
    // the last frame kept, or else from the one shown). At most
    // `most_kept` wait; the oldest goes first.
    void offer(platform::Nanos made, const platform::VideoFrame& frame);

    // Of the frames whose moment has come by `heard`, the last, which is the
    // one shown from now on; the others are dropped. Null when none is due.
    const platform::VideoFrame* take_heard_by(platform::Nanos heard);

    // The moment of the next frame waiting, if any.
    std::optional<platform::Nanos> next_moment() const;

private:
    static constexpr size_t most_kept = 64;

    std::deque<std::pair<platform::Nanos, platform::VideoFrame>> waiting_;
    std::optional<platform::VideoFrame> shown_;
};

}  // namespace melovra::host
