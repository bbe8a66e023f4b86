/*
 * Turns the exceptions that end a program into an Outcome; exceptions of other types pass on to
 * the caller.
 */
#include "host/run.h"

#include "host/capture/capture_error.h"
#include "host/exit_status.h"
#include "platform/exits.h"

namespace melovra::host {

Outcome run_program(platform::Machine& machine, const Program& program) {
    try {
        program(machine);
    } catch (const platform::ProgramExit& e) {
        // A DOS exit leaves the message empty.
        return {e.code, {}};
    } catch (const platform::HostStop& e) {
        return {e.code, e.message};
    } catch (const CaptureError& e) {
        return {exit_status::capture_failed, e.what()};
    }
    return {};
}

}  // namespace melovra::host
