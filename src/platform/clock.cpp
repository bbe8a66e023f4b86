/*
 * Keeps the pending events in a sorted array and runs those that are due. Event and advance_to
 * call in here, and pending_ must always agree with presence in the queue.
 */
#include "platform/clock.h"

#include <algorithm>
#include <stdexcept>

namespace melovra::platform {

void Clock::insert(Event& event, Nanos due) {
    // Cancelling first frees the event's own slot, so moving an event works even in a full queue.
    event.cancel();
    if (count_ == capacity) throw std::length_error("clock: more events due at once than the queue holds");
    const Entry entry{due.count, next_order_++, &event};
    // Latest first: the new entry goes after every entry due later and, being
    // the newest, after every entry due at the same time.
    const auto later = [](const Entry& a, const Entry& b) { return a.due > b.due || (a.due == b.due && a.order > b.order); };
    Entry* const end = queue_.data() + count_;
    Entry* const at = std::upper_bound(queue_.data(), end, entry, later);
    std::move_backward(at, end, end + 1);
    *at = entry;
    ++count_;
    event.pending_ = true;
}

void Clock::remove(Event& event) {
    Entry* const end = queue_.data() + count_;
    Entry* const at = std::find_if(queue_.data(), end, [&](const Entry& e) { return e.event == &event; });
    std::move(at + 1, end, at);
    --count_;
    event.pending_ = false;
}

void Clock::run_due(Nanos t) {
    while (count_ != 0 && queue_[count_ - 1].due <= t.count) {
        const Entry entry = queue_[--count_];
        // The entry is off the queue before its target is called, so the target may schedule the
        // same event again.
        entry.event->pending_ = false;
        // An overdue event does not turn time back.
        if (entry.due > now_.count) now_ = Nanos{entry.due};
        entry.event->target_.clock_event(entry.event->kind_);
    }
}

}  // namespace melovra::platform
