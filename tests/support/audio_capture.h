#pragma once
// A host that keeps every byte the sound card played, with the last format.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/host_port.h"

namespace melovra::test_support {

struct AudioCapture : platform::HostPort {
    std::vector<uint8_t> bytes;
    uint32_t rate = 0;
    uint8_t channels = 0;
    void audio_output(std::span<const uint8_t> b, uint32_t r, uint8_t c) override {
        bytes.insert(bytes.end(), b.begin(), b.end());
        rate = r;
        channels = c;
    }
};

}  // namespace melovra::test_support
