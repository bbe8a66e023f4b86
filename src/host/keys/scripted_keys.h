#pragma once
// A key script played into a machine: each scan code reaches the keyboard
// controller at the start of its frame, as a clock event.
#include <vector>

#include "host/keys/key_script.h"
#include "platform/clock.h"

namespace melovra::platform {
class Machine;
}

namespace melovra::host {

class ScriptedKeys final : platform::Clock::Target {
public:
    ScriptedKeys(platform::Machine& machine, const std::vector<KeyEvent>& events);
    ScriptedKeys(const ScriptedKeys&) = delete;
    ScriptedKeys& operator=(const ScriptedKeys&) = delete;

    // Whether a key press is still to come: scripted and not yet typed, or
    // typed and still waiting in the controller. Releases do not count; a
    // BIOS key wait ignores them.
    bool presses_left() const;

private:
    // Types every key of the next frame in the script, in script order.
    void clock_event(uint8_t kind) override;
    void schedule_next();

    platform::Machine& machine_;
    std::vector<KeyEvent> events_;  // in frame order
    size_t next_ = 0;
    size_t presses_to_come_ = 0;
    platform::Clock::Event event_;
};

}  // namespace melovra::host
