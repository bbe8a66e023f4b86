#pragma once
// The two ways a run ends other than by returning: the program's own DOS exit,
// and a stop the host decides (a closed window, a key script that ran dry).
// Both unwind to the host, which turns them into the process exit status.
#include <cstdint>
#include <string>

namespace melovra::platform {

struct ProgramExit {
    uint8_t code = 0;
};

struct HostStop {
    int code = 0;
    std::string message;
};

}  // namespace melovra::platform
