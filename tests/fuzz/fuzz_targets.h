#pragma once
// One entry per reader of outside bytes. libFuzzer drives each through its
// own binary; the test suite replays the regression inputs through the same
// entries. An entry returns normally for any input: refusing bad input is
// fine, crashing or reading outside a buffer is the fault being hunted.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace melovra::fuzz {

using Entry = void (*)(std::span<const uint8_t> input);

struct Target {
    std::string_view name;
    Entry entry;
};

std::span<const Target> targets();
const Target* find_target(std::string_view name);

}  // namespace melovra::fuzz
