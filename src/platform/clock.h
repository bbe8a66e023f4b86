#pragma once
// The machine's master clock and its event queue. Devices schedule their own
// events (retrace edges, block ends); time moves only when the machine is
// told to advance it, never by reading the wall clock.
//
// An event is a handle its owner keeps as a member: it names a target and
// the kind of event, is due at most once at a time (scheduling it again moves
// it) and is cancelled when it goes, so no registration outlives its owner.
// The queue is a small fixed array of plain entries kept in time order:
// scheduling, cancelling and running an event allocate nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/time.h"

namespace melovra::platform {

class Clock {
public:
    // What an event calls when it is due.
    class Target {
    public:
        virtual void clock_event(uint8_t kind) = 0;

    protected:
        ~Target() = default;
    };

    class Event {
    public:
        Event(Clock& clock, Target& target, uint8_t kind = 0) : clock_(clock), target_(target), kind_(kind) {}
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;
        ~Event() { cancel(); }

        // Due at `due` (at once on the next advance if that has passed),
        // replacing any moment it was due at before.
        void schedule(Nanos due) { clock_.insert(*this, due); }
        void schedule_in(Nanos delay) { schedule(clock_.now() + delay); }
        void cancel() {
            if (pending_) clock_.remove(*this);
        }
        bool pending() const { return pending_; }

    private:
        friend class Clock;
        Clock& clock_;
        Target& target_;
        uint8_t kind_;
        bool pending_ = false;
    };

    // An event that calls a function object; for owners with no target of
    // their own (a host's time limit, a test).
    template <class F>
    class Timer final : Target {
    public:
        Timer(Clock& clock, F f) : f_(std::move(f)), event_(clock, *this) {}
        void schedule(Nanos due) { event_.schedule(due); }
        void schedule_in(Nanos delay) { event_.schedule_in(delay); }
        void cancel() { event_.cancel(); }
        bool pending() const { return event_.pending(); }

    private:
        void clock_event(uint8_t) override { f_(); }
        F f_;
        Event event_;
    };

    // More events than the machine's devices and hosts ever have due at once.
    static constexpr size_t capacity = 16;

    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    Nanos now() const { return now_; }

    std::optional<Nanos> next_due() const {
        if (count_ == 0) return std::nullopt;
        return Nanos{queue_[count_ - 1].due};
    }

    // Moves time forward to `t`, running every event due on the way at its own
    // time; events due at the same time run in the order they were scheduled.
    // Never moves backwards. Every port access advances the clock, so the
    // usual case (nothing due yet) is decided inline.
    void advance_to(Nanos t) {
        if (count_ != 0 && queue_[count_ - 1].due <= t.count) run_due(t);
        if (t > now_) now_ = t;
    }
    void advance(Nanos d) { advance_to(now_ + d); }

private:
    // Sorted latest first, so the next event is the last entry.
    struct Entry {
        int64_t due;
        uint64_t order;  // scheduling order, for events due at the same time
        Event* event;
    };

    void insert(Event& event, Nanos due);
    void remove(Event& event);
    void run_due(Nanos t);

    Nanos now_{};
    uint64_t next_order_ = 0;
    size_t count_ = 0;
    std::array<Entry, capacity> queue_{};
};

}  // namespace melovra::platform
