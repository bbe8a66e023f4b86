#pragma once
// The beat of a host that shows the run as it goes (live, web): once every
// `frames_apart` video frames, when that frame is due to be seen (the
// pacer's lead after its retrace start), the host looks at its clocks and its
// input. A clock event of the machine, cancelled with this object.
#include <cstdint>
#include <functional>
#include <utility>

#include "host/pacing/pacer.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/machine_config.h"

namespace melovra::host {

class FramePacing final : platform::Clock::Target {
public:
    FramePacing(platform::Machine& machine, const Pacer& pacer, std::function<void()> pace, uint32_t frames_apart = 1);
    FramePacing(const FramePacing&) = delete;
    FramePacing& operator=(const FramePacing&) = delete;

private:
    void clock_event(uint8_t kind) override;
    void schedule();

    const Pacer& pacer_;
    std::function<void()> pace_;
    uint32_t frames_apart_;
    uint64_t frames_ = 0;  // the frame of the next look
    platform::Clock::Event event_;
};

// The format the card's driver will program: what a host opens its audio
// output with before the first sound comes.
std::pair<uint32_t, uint8_t> expected_format(const platform::CardConfig& card);

}  // namespace melovra::host
