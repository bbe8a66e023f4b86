#pragma once
// The program's side of the DOS calls that several subsystems make the same
// way. Each one sets up the registers and goes through int 21h, so a hook in
// front of DOS sees it like any other call.
#include <cstdint>
#include <string_view>

namespace melovra::platform {

class Machine;

// Print-string (09h) of `text`, which must not hold "$" (DOS stops there);
// the text is kept in the program's data segment with its "$" added.
void dos_print(Machine& machine, std::string_view text);

// End program (4Ch) with `code`; DOS unwinds to the host with ProgramExit.
[[noreturn]] void dos_exit(Machine& machine, uint8_t code);

}  // namespace melovra::platform
