#pragma once
// Runs a call that may end the program through DOS: the exit code it ended
// with, or nothing when it returned.
#include <optional>

#include "platform/exits.h"

namespace melovra::test_support {

template <typename Body>
std::optional<int> exit_code_of(Body&& body) {
    try {
        body();
    } catch (const platform::ProgramExit& e) {
        return e.code;
    }
    return std::nullopt;
}

}  // namespace melovra::test_support
