#pragma once
// One DOS call in a line: int21(machine, {.ax = 0x4800, .bx = 16}).
#include <cstdint>

#include "platform/machine.h"

namespace melovra::test_support {

struct Call {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, ds = 0, es = 0;
};

inline platform::Registers int21(platform::Machine& machine, Call c) {
    platform::Registers r;
    r.ax = c.ax;
    r.bx = c.bx;
    r.cx = c.cx;
    r.dx = c.dx;
    r.ds = c.ds;
    r.es = c.es;
    machine.int21(r);
    return r;
}

// A zero-terminated name (or any bytes) placed where DOS can read them.
inline platform::FarPtr place(platform::Machine& machine, std::string_view bytes) {
    return machine.program_data.place(bytes);
}

}  // namespace melovra::test_support
