#include "render/render_stream.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "music/play_position.h"

namespace melovra {

uint64_t StopRule::frame_limit(uint16_t rate) const {
    const auto frames_of = [rate](double s) { return static_cast<uint64_t>(std::llround(s * rate)); };
    uint64_t limit = no_limit;
    if (frames != 0) limit = std::min(limit, frames);
    if (seconds > 0) limit = std::min(limit, frames_of(seconds));
    if (longest_seconds > 0) limit = std::min(limit, frames_of(longest_seconds));
    return limit;
}

RenderStream::RenderStream(platform::CardConfig::Model model, const platform::Drive& drive, const TuneLoad& load,
                           const StopRule& stop)
    : renderer_(model, drive, load), stop_(stop), limit_(stop.frame_limit(renderer_.output_rate())) {}

uint64_t RenderStream::length() const { return stop_.loops != 0 || limit_ == StopRule::no_limit ? 0 : limit_; }

uint64_t RenderStream::stop_frame() const {
    if (stop_.loops != 0 && wraps_.size() >= stop_.loops) return std::min(limit_, wraps_[stop_.loops - 1]);
    return limit_;
}

void RenderStream::take_wraps() {
    const std::vector<uint64_t>& seen = renderer_.wraps();
    for (; wraps_taken_ < seen.size(); ++wraps_taken_) {
        if (std::exchange(skip_wrap_, false)) continue;
        wraps_.push_back(seen[wraps_taken_] - offset_);
    }
}

// A wrap is found in the half it lies in as that half is rendered, so the
// stop never lies past what has been rendered: each half is handed on up to
// it.
const RenderStream::Half& RenderStream::next_half() {
    half_.first_frame = handed_;
    half_.bytes = {};
    half_.snapshots.clear();  // once ended: nothing more was recorded
    if (ended_) return half_;
    const StatusHistory& status = sound().status;
    const uint16_t fill = sound().mixer.fill_half;
    bytes_.clear();
    const uint32_t frames = renderer_.render_half(bytes_);
    rendered_ += frames;
    take_wraps();
    half_.snapshots = status.snapshots(fill);
    const uint64_t stop = std::max(handed_, stop_frame());
    const uint64_t end = std::min(handed_ + frames, stop);
    half_.bytes = std::span(bytes_).first((end - handed_) * channels());
    ended_ = handed_ + frames >= stop;
    handed_ = end;
    return half_;
}

void RenderStream::seek(uint16_t position, uint64_t heard) {
    Sequencer& sequencer = sound().sequencer;
    // The jump is the next row the sequencer reads, a wrap to it where it
    // lands at or before the row read last.
    const PlayPosition now{sequencer.status_order_position, sequencer.status_row};
    skip_wrap_ = now.is_wrap(PlayPosition{position, 0});
    sequencer.jump_to_order(position);
    std::erase_if(wraps_, [heard](uint64_t wrap) { return wrap >= heard; });
    offset_ = rendered_ - heard;
    handed_ = heard;
    ended_ = false;
}

RenderedTune render_tune(std::span<const uint8_t> tune, platform::CardConfig::Model model, const StopRule& stop) {
    if (stop.forever()) throw std::invalid_argument("render_tune: a tune plays forever; give it a length");
    RenderStream stream(model, {}, tune_image(tune), stop);
    RenderedTune result{.bytes = {}, .rate = stream.output_rate(), .channels = stream.channels()};
    while (!stream.ended()) {
        const std::span<const uint8_t> bytes = stream.next_half().bytes;
        result.bytes.insert(result.bytes.end(), bytes.begin(), bytes.end());
    }
    return result;
}

}  // namespace melovra
