#pragma once
// A critical section against the card's interrupt: the flag is cleared for
// the guard's lifetime and put back as it was (pushf/cli ... popf), so a
// caller that already holds interrupts off keeps them off.
#include "platform/machine.h"

namespace melovra {

class InterruptsOff {
public:
    explicit InterruptsOff(platform::Machine& machine) : machine_(machine), were_enabled_(machine.interrupts_enabled()) {
        machine_.cli();
    }
    ~InterruptsOff() {
        if (were_enabled_) machine_.sti();
    }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    platform::Machine& machine_;
    bool were_enabled_;
};

}  // namespace melovra
