#pragma once
// Running the program on a machine, and how the run ended.
#include <functional>
#include <string>

#include "host/capture/capture_error.h"
#include "host/exit_status.h"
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

// The whole run on a host (headless or live): attached to the machine, the
// program run, the host's captures finished. A capture that fails to finish
// ends the run as one that fails on the way does.
template <typename Host>
Outcome run_on(Host& host, platform::Machine& machine, const Program& program) {
    host.attach(machine);
    const Outcome outcome = run_program(machine, program);
    try {
        host.finish();
    } catch (const CaptureError& e) {
        return {exit_status::capture_failed, e.what()};
    }
    return outcome;
}

}  // namespace melovra::host
