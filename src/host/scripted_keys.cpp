#include "host/scripted_keys.h"

#include "platform/machine.h"

namespace melovra::host {

ScriptedKeys::ScriptedKeys(platform::Machine& machine, const std::vector<KeyEvent>& events) : machine_(machine) {
    // Scheduled in script order: events due at the same time run in the order
    // they were scheduled.
    for (const KeyEvent& e : events) {
        const bool press = (e.scan_code & break_bit) == 0;
        if (press) ++presses_to_come_;
        pending_.push_back(machine_.clock.schedule(frame_start(e.frame), [this, press, code = e.scan_code] {
            if (press) --presses_to_come_;
            machine_.keyboard.receive(code);
        }));
    }
}

ScriptedKeys::~ScriptedKeys() {
    for (const auto id : pending_) machine_.clock.cancel(id);
}

// A press handed over has left the count, so the controller's queue is asked too.
bool ScriptedKeys::presses_left() const { return presses_to_come_ > 0 || machine_.keyboard.queued() > 0; }

}  // namespace melovra::host
