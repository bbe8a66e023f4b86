#pragma once
// What a soak run found wrong: every violation counted, the first few kept
// in words, each with the virtual time it was seen at.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/time.h"

namespace melovra::soak {

class Findings {
public:
    static constexpr size_t kept = 20;

    void add(platform::Nanos at, const std::string& what) {
        ++count_;
        if (first_.size() < kept) first_.push_back(fmt::format("at {:.6f} s: {}", static_cast<double>(at.count) / 1e9, what));
    }
    uint64_t count() const { return count_; }
    const std::vector<std::string>& first() const { return first_; }

private:
    uint64_t count_ = 0;
    std::vector<std::string> first_;
};

}  // namespace melovra::soak
