#include "platform/clock.h"

namespace melovra::platform {

Clock::EventId Clock::schedule(Nanos due, Callback callback) {
    const EventId id = next_id_++;
    events_.emplace(Key{due.count, id}, std::move(callback));
    ids_.emplace(id, due.count);
    return id;
}

void Clock::cancel(EventId id) {
    const auto it = ids_.find(id);
    if (it == ids_.end()) return;
    events_.erase(Key{it->second, id});
    ids_.erase(it);
}

std::optional<Nanos> Clock::next_due() const {
    if (events_.empty()) return std::nullopt;
    return Nanos{events_.begin()->first.first};
}

void Clock::run_due(Nanos t) {
    while (!events_.empty() && events_.begin()->first.first <= t.count) {
        auto node = events_.extract(events_.begin());
        ids_.erase(node.key().second);
        if (node.key().first > now_.count) now_ = Nanos{node.key().first};
        node.mapped()();
    }
}

}  // namespace melovra::platform
