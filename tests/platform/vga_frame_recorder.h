#pragma once
// A host that keeps every frame the VGA hands over, with the virtual time of
// its retrace start.
#include <vector>

#include "platform/machine.h"

namespace melovra::test {

struct FrameRecorder : platform::HostPort {
    explicit FrameRecorder(platform::Machine& m) : machine(m) { machine.set_host(this); }
    ~FrameRecorder() override { machine.set_host(nullptr); }

    void video_frame(const platform::VideoFrame& frame) override {
        frames.push_back(frame);
        times.push_back(machine.clock.now());
    }

    platform::Machine& machine;
    std::vector<platform::VideoFrame> frames;
    std::vector<platform::Nanos> times;
};

}  // namespace melovra::test
