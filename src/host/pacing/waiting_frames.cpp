/*
 * Changed pictures queue in the order offered; taking one drops those before it and keeps it to
 * compare later offers with.
 */
#include "host/pacing/waiting_frames.h"

#include <algorithm>
#include <iterator>

#include "host/screen/frame_image.h"

namespace melovra::host {

void WaitingFrames::offer(platform::Nanos made, const platform::VideoFrame& frame) {
    const platform::VideoFrame* last = waiting_.empty() ? (shown_ ? &*shown_ : nullptr) : &waiting_.back().second;
    if (last && same_picture(*last, frame)) return;
    if (waiting_.size() == most_kept) waiting_.pop_front();
    waiting_.emplace_back(made, frame);
}

const platform::VideoFrame* WaitingFrames::take_heard_by(platform::Nanos heard) {
    // Needs moments in rising order: with 10, 20 and 30 waiting and 20 heard, this finds 30, so 20
    // is shown and 10 dropped.
    const auto due = std::find_if(waiting_.begin(), waiting_.end(), [heard](const auto& w) { return w.first > heard; });
    if (due == waiting_.begin()) return nullptr;
    shown_ = std::prev(due)->second;
    waiting_.erase(waiting_.begin(), due);
    // The next take that finds a frame overwrites this one.
    return &*shown_;
}

std::optional<platform::Nanos> WaitingFrames::next_moment() const {
    if (waiting_.empty()) return std::nullopt;
    return waiting_.front().first;
}

}  // namespace melovra::host
