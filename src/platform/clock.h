#pragma once
// The machine's master clock and its event queue. Devices schedule their own
// events (retrace edges, block ends); time moves only when the machine is
// told to advance it, never by reading the wall clock.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "platform/time.h"

namespace melovra::platform {

class Clock {
public:
    using EventId = uint64_t;
    using Callback = std::function<void()>;

    Nanos now() const { return now_; }

    // Runs `callback` once when time reaches `due` (at once on the next
    // advance if `due` has already passed). Events due at the same time run in
    // the order they were scheduled.
    EventId schedule(Nanos due, Callback callback);
    EventId schedule_in(Nanos delay, Callback callback) { return schedule(now_ + delay, std::move(callback)); }
    void cancel(EventId id);
    bool pending(EventId id) const { return ids_.contains(id); }

    std::optional<Nanos> next_due() const;

    // Moves time forward to `t`, running every event due on the way at its own
    // time. Never moves backwards. Every port access advances the clock, so
    // the usual case (nothing due yet) is decided inline.
    void advance_to(Nanos t) {
        if (!events_.empty() && events_.begin()->first.first <= t.count) run_due(t);
        if (t > now_) now_ = t;
    }
    void advance(Nanos d) { advance_to(now_ + d); }

private:
    void run_due(Nanos t);

    using Key = std::pair<int64_t, EventId>;
    Nanos now_{};
    EventId next_id_ = 1;
    std::map<Key, Callback> events_;
    std::map<EventId, int64_t> ids_;
};

}  // namespace melovra::platform
