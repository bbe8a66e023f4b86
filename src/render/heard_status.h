#pragma once
// What a player shows as heard: the status snapshots of a stream by the
// stream frame each applies from, with the speed and tempo of the half they
// came with. The device plays behind the render, so the snapshot for the
// frame it is playing was noted a moment before.
#include <cstdint>
#include <deque>

#include "output/status_history.h"
#include "render/render_stream.h"

namespace melovra {

class HeardStatus {
public:
    struct Entry {
        uint64_t frame = 0;
        StatusSnapshot status;
        uint8_t speed = 0, tempo = 0;
    };

    // The snapshots of a half just handed on; the oldest beyond the last few
    // thousand are forgotten.
    void note(const RenderStream::Half& half, const Sequencer& sequencer);
    // The snapshot that applies at stream frame `frame`: the last one that
    // begins at or before it; none before the first.
    const Entry* at(uint64_t frame) const;
    // A seek: what lay beyond `frame` was never heard.
    void forget_after(uint64_t frame);

private:
    static constexpr size_t kept = 4096;
    std::deque<Entry> entries_;  // frames rising
};

}  // namespace melovra
