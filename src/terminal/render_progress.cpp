/*
 * Keeps one stderr line current by writing over it from a carriage return. update() stores the
 * counts before deciding whether to draw, so finish() draws from the latest ones, and the
 * destructor adds a newline only after a drawn line.
 */
#include "terminal/render_progress.h"

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace melovra::terminal {

namespace {

// Minutes and seconds, "2:37".
std::string clock_time(double seconds) {
    const auto whole = static_cast<uint64_t>(seconds + 0.5);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

}  // namespace

RenderProgress::RenderProgress(std::function<uint64_t(uint16_t rate)> length)
    : shown_(::isatty(STDERR_FILENO) != 0), length_(std::move(length)), started_(Clock::now()) {}

RenderProgress::~RenderProgress() {
    if (shown_ && drawn_) fmt::print(stderr, "\n");
}

void RenderProgress::update(uint64_t frames, uint64_t total, uint16_t rate) {
    if (!shown_) return;
    frames_ = frames;
    rate_ = rate;
    // Without a total, length_ is asked once: the floor of 1 keeps a zero answer from being asked
    // for again.
    if (total != 0)
        total_ = total;
    else if (total_ == 0)
        total_ = std::max<uint64_t>(1, length_(rate));
    const auto now = Clock::now();
    if (drawn_ && now - last_drawn_ < std::chrono::milliseconds(100)) return;
    last_drawn_ = now;
    drawn_ = true;
    draw();
}

void RenderProgress::finish() {
    if (!shown_ || !drawn_) return;
    total_ = frames_;
    draw();
}

void RenderProgress::draw() const {
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    const double done = total_ == 0 ? 1.0 : std::min(1.0, double(frames_) / double(total_));
    // 10 s elapsed at 25% done gives 10 * 0.75 / 0.25 = 30 s left.
    const double left = done > 0 ? elapsed * (1 - done) / done : 0;
    const std::string line =
        fmt::format("rendering {:3.0f}%, {} elapsed, {} left ({} of {})", 100 * done, clock_time(elapsed),
                    clock_time(left), clock_time(double(frames_) / rate_), clock_time(double(total_) / rate_));
    // The padding covers what a longer earlier line left behind.
    fmt::print(stderr, "\r{:<64}", line);
}

}  // namespace melovra::terminal
