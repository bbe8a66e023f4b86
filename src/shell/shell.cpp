// Stand-in entry until the shell is built: text mode, a line of text, a key
// wait, DOS exit 0 — enough to try the hosts end to end.
#include "shell/shell.h"

#include <string_view>

namespace melovra::shell {

namespace {

using platform::Machine;
using platform::Registers;

void print(Machine& m, std::string_view text) {
    for (const char c : text) {
        Registers r;
        r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
        m.interrupt(0x10, r);
    }
}

}  // namespace

void run_shell(Machine& machine) {
    Registers r;
    r.ax = 0x0003;
    machine.interrupt(0x10, r);
    print(machine, "MELOVRA\r\n\r\nThe shell is not built yet; this stand-in tries the host.\r\nPress a key to end.\r\n");
    r.ax = 0x0000;
    machine.interrupt(0x16, r);
    r.ax = 0x4C00;
    machine.int21(r);
}

}  // namespace melovra::shell
