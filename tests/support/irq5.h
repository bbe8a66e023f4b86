#pragma once
// A handler on IRQ 5 (vector 0Dh, unmasked at the master PIC) that runs
// `body` and ends each interrupt with an EOI; the handler lives as long as
// the returned registration.
#include <functional>
#include <utility>

#include "platform/machine.h"

namespace melovra::test_support {

[[nodiscard]] inline platform::Machine::Code install_irq5(platform::Machine& m, std::function<void()> body) {
    platform::Machine::Code handler = m.install_code([&m, body = std::move(body)](platform::Registers&) {
        body();
        m.out8(0x20, platform::Pic::eoi);
    });
    m.set_vector(0x0D, handler.address());
    m.out8(0x21, static_cast<uint8_t>(m.pic.master_mask() & ~0x20));
    return handler;
}

}  // namespace melovra::test_support
