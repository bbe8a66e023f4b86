/*
 * Each clock event runs the host's callback and then books the next event, so the beat keeps
 * itself going.
 */
#include "host/pacing/frame_pacing.h"

#include "shell/start_up.h"

namespace melovra::host {

FramePacing::FramePacing(platform::Machine& machine, const Pacer& pacer, std::function<void()> pace, uint32_t frames_apart)
    : pacer_(pacer), pace_(std::move(pace)), frames_apart_(frames_apart), event_(machine.clock, *this) {
    schedule();
}

void FramePacing::clock_event(uint8_t) {
    pace_();
    schedule();
}

void FramePacing::schedule() {
    // The lead is read anew each time, so one grown by longer sound pieces moves the next look
    // later too.
    event_.schedule(platform::Vga::retrace_start(frames_) + pacer_.lead());
    frames_ += frames_apart_;
}

std::pair<uint32_t, uint8_t> expected_format(const platform::CardConfig& card) {
    const uint8_t channels = card.model == platform::CardConfig::Model::sound_blaster_pro ? 2 : 1;
    return {output_rate_of(card.model), channels};
}

}  // namespace melovra::host
