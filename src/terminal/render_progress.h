#pragma once
// The progress line of `melovra render`, on the terminal (stderr) only: the
// part done, the wall time taken and left, and the length rendered of the
// whole length. Redrawn at most ten times a second; finish() draws the end,
// and the line is ended either way.
#include <chrono>
#include <cstdint>
#include <functional>

namespace melovra::terminal {

class RenderProgress {
public:
    // `length` gives the whole length in frames at a rate when the render
    // cannot say it before its end (it stops at a wrap still to come).
    explicit RenderProgress(std::function<uint64_t(uint16_t rate)> length);
    ~RenderProgress();
    RenderProgress(const RenderProgress&) = delete;
    RenderProgress& operator=(const RenderProgress&) = delete;

    // `total` 0: the length is not known yet.
    void update(uint64_t frames, uint64_t total, uint16_t rate);
    // The render is complete: what it reached is the whole length.
    void finish();

private:
    using Clock = std::chrono::steady_clock;

    void draw() const;

    bool shown_;
    bool drawn_ = false;
    std::function<uint64_t(uint16_t rate)> length_;
    Clock::time_point started_, last_drawn_;
    uint64_t frames_ = 0, total_ = 0;
    uint16_t rate_ = 1;
};

}  // namespace melovra::terminal
