#pragma once
// The program's entry: everything the program does, from start-up to its
// DOS exit, on the machine it is given.
#include "platform/machine.h"

namespace melovra::shell {

// Runs the program. It ends with the DOS exit (platform::ProgramExit) or a
// host stop; it does not return.
void run_shell(platform::Machine& machine);

}  // namespace melovra::shell
