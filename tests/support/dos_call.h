#pragma once
// One DOS call in a line: int21(machine, {.ax = 0x4800, .bx = 16}).
#include <cstdint>
#include <string_view>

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

// Bytes (a zero-terminated name, a "$" text) placed where DOS can read them:
// in DOS's own area below the program, which nothing here uses.
inline platform::FarPtr place(platform::Machine& machine, std::string_view bytes) {
    const platform::FarPtr at{0x0600, 0};
    machine.memory.write_text(platform::linear(at.segment, at.offset), bytes);
    return at;
}

}  // namespace melovra::test_support
