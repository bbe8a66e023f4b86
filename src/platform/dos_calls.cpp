#include "platform/dos_calls.h"

#include <string>

#include "platform/exits.h"
#include "platform/machine.h"

namespace melovra::platform {

void dos_print(Machine& machine, std::string_view text) {
    const FarPtr at = machine.program_data.place(std::string(text) + '$');
    Registers r;
    r.set_ah(0x09);
    r.ds = at.segment;
    r.dx = at.offset;
    machine.int21(r);
}

void dos_exit(Machine& machine, uint8_t code) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x4C00 | code);
    machine.int21(r);
    // DOS does not return from 4Ch; only a faulty hook in front of it could
    // swallow the call, and the program must end all the same.
    throw ProgramExit{code};
}

}  // namespace melovra::platform
