#pragma once
// Running the program on a machine, and how the run ended.
#include <functional>
#include <string>

#include "platform/machine.h"

namespace melovra::host {

// The program: it ends by its DOS exit (ProgramExit) or is stopped by the
// host (HostStop); returning counts as exit code 0.
using Program = std::function<void(platform::Machine&)>;

struct Outcome {
    int status = 0;       // the process exit status
    std::string message;  // one line for stderr; empty when there is nothing to say
};

// Runs `program` until it ends; a capture that fails on the way ends the run
// with exit_status::capture_failed.
Outcome run_program(platform::Machine& machine, const Program& program);

}  // namespace melovra::host
