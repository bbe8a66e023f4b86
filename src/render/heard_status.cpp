/*
 * Keeps a bounded queue of status snapshots in frame order, so that the one applying at a played
 * frame is found by binary search.
 */
#include "render/heard_status.h"

#include <algorithm>
#include <iterator>

namespace melovra {

void HeardStatus::note(const RenderStream::Half& half, const Sequencer& sequencer) {
    for (const StatusSnapshot& s : half.snapshots) {
        entries_.push_back({half.first_frame + s.frame, s, sequencer.speed, sequencer.tempo});
    }
    while (entries_.size() > kept) entries_.pop_front();
}

const HeardStatus::Entry* HeardStatus::at(uint64_t frame) const {
    // With entries at 0, 512 and 1024, frame 600 finds 1024 and steps back to 512; frame 512
    // itself also gives 512.
    const auto after = std::ranges::upper_bound(entries_, frame, {}, &Entry::frame);
    return after == entries_.begin() ? nullptr : &*std::prev(after);
}

void HeardStatus::forget_after(uint64_t frame) {
    while (!entries_.empty() && entries_.back().frame > frame) entries_.pop_back();
}

}  // namespace melovra
