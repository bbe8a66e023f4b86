/*
 * Plays the events with one clock event that is set again for the next frame after each firing,
 * counting down the presses not yet delivered.
 */
#include "host/keys/scripted_keys.h"

#include <algorithm>

#include "platform/machine.h"

namespace melovra::host {

namespace {

bool is_press(const KeyEvent& e) { return (e.scan_code & break_bit) == 0; }

}  // namespace

ScriptedKeys::ScriptedKeys(platform::Machine& machine, const std::vector<KeyEvent>& events)
    : machine_(machine), events_(events), presses_to_come_(static_cast<size_t>(std::count_if(events.begin(), events.end(), is_press))),
      event_(machine.clock, *this) {
    // Keys of one frame are typed in the order given.
    std::stable_sort(events_.begin(), events_.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
    schedule_next();
}

// The first read is in range because the event is scheduled only while an entry remains.
void ScriptedKeys::clock_event(uint8_t) {
    const uint64_t frame = events_[next_].frame;
    for (; next_ < events_.size() && events_[next_].frame == frame; ++next_) {
        if (is_press(events_[next_])) --presses_to_come_;
        machine_.keyboard.receive(events_[next_].scan_code);
    }
    schedule_next();
}

void ScriptedKeys::schedule_next() {
    if (next_ < events_.size()) event_.schedule(frame_start(events_[next_].frame));
}

// A delivered press leaves the count at once, so the controller's queue must be asked too, or a
// key typed but not yet read would be missed.
bool ScriptedKeys::presses_left() const { return presses_to_come_ > 0 || machine_.keyboard.queued() > 0; }

}  // namespace melovra::host
