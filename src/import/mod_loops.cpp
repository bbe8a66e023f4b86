/*
 * Expands the song's order positions into the tune's order list: the passes through loop or delay
 * copies come first, the pattern itself last. plan_orders builds a complete plan from the loops
 * the walk met and the delays it is given. plan_orders_with_delays runs it once without delays to
 * see what the loops take, then again with the delays that still fit. Entries refer to copies by
 * index; the copies are described here, not built.
 */
#include "import/mod_loops.h"

#include <algorithm>

namespace melovra {

namespace {

// A jump names its position in a byte: the tune's list stays within 256.
constexpr size_t most_positions = 256;

bool whole_pattern(const PatternLoop& l) { return l.start == 0 && l.row == mod_layout::rows - 1; }

}  // namespace

OrderPlan plan_orders(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels,
                      const SongWalk& walk, size_t room, std::span<const DelayCopy> delays) {
    OrderPlan plan;
    plan.delay_copies.assign(delays.begin(), delays.end());
    for (size_t i = 0; i < orders.size(); ++i) {
        const uint8_t pattern = orders[i];
        const auto& loops = walk.loops()[i];
        // Taken before this position adds its entries, so it names the first of its passes, not
        // the last.
        plan.positions.push_back(static_cast<uint8_t>(std::min(plan.entries.size(), most_positions - 1)));
        const auto delay =
            std::find_if(delays.begin(), delays.end(), [&](const DelayCopy& d) { return d.module_pattern == pattern; });
        // With extra_rows 2 the position becomes copy, copy, pattern.
        if (loops.empty() && delay != delays.end()) {
            const auto copy = static_cast<size_t>(delay - delays.begin());
            for (unsigned k = 0; k < delay->extra_rows; ++k)
                plan.entries.push_back(OrderEntry{pattern, std::nullopt, copy});
        }
        bool carried = !loops.empty() && !walk.endless() && !walk.loop_entered_midway(static_cast<uint8_t>(i));
        size_t passes = 0, new_copies = 0;
        for (size_t k = 0; carried && k < loops.size(); ++k) {
            const PatternLoop& l = loops[k];
            const RowFlow flow = row_flow(bytes, pattern, l.row, channels);
            // A loop's last copy breaks into the next loop's first, so loops may not share rows:
            // with 0..15 then 16..31, the second loop's copy enters at row 0, plays 0..15 a last
            // time and goes on to 31.
            carried = l.start <= l.row && (k == 0 || l.start > loops[k - 1].row) && !flow.jump && !flow.break_row;
            passes += l.times;
            const auto same = [&](const LoopCopy& c) { return c.module_pattern == pattern && c.loop == l; };
            new_copies += !whole_pattern(l) && std::none_of(plan.copies.begin(), plan.copies.end(), same);
        }
        const size_t later = orders.size() - i;  // this position's own pass and those after it
        // One entry is held back for each position still to come: with 240 planned and 10
        // positions left, this one included, the loops may add 6 passes.
        carried = carried && new_copies <= room && plan.entries.size() + passes + later <= most_positions;
        // One loop that fails drops all the loops of the position, which then plays its pattern
        // once.
        if (!carried) {
            plan.loops_dropped += static_cast<unsigned>(loops.size());
            plan.entries.push_back(OrderEntry{pattern, std::nullopt, std::nullopt});
            continue;
        }
        for (const PatternLoop& l : loops) {
            std::optional<size_t> copy;
            if (!whole_pattern(l)) {
                const auto same = [&](const LoopCopy& c) { return c.module_pattern == pattern && c.loop == l; };
                const auto found = std::find_if(plan.copies.begin(), plan.copies.end(), same);
                // When nothing is found this is the size of the list, the index the new copy gets.
                copy = static_cast<size_t>(found - plan.copies.begin());
                if (found == plan.copies.end()) plan.copies.push_back(LoopCopy{pattern, l});
            }
            for (unsigned t = 0; t < l.times; ++t) plan.entries.push_back(OrderEntry{pattern, copy, std::nullopt});
        }
        plan.entries.push_back(OrderEntry{pattern, std::nullopt, std::nullopt});
        room -= new_copies;
        plan.loops_carried += static_cast<unsigned>(loops.size());
    }
    return plan;
}

OrderPlan plan_orders_with_delays(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels,
                                  const SongWalk& walk, size_t room, std::span<const DelayCopy> delays) {
    OrderPlan plan = plan_orders(bytes, orders, channels, walk, room);
    // The delays' entries come on top of the loops', which keep the room they
    // had: a loop's check of the list's length counts its own entries and
    // those of the positions after it, never more than the whole list.
    size_t entries = plan.entries.size(), copies_left = room - std::min(room, plan.copies.size());
    std::vector<DelayCopy> carried;
    for (const DelayCopy& d : delays) {
        // An upper bound, as positions with loops get no delay entries.
        const auto uses = static_cast<size_t>(std::count(orders.begin(), orders.end(), d.module_pattern));
        // A delay that does not fit is passed over, and a smaller one after it may still be taken.
        if (copies_left == 0 || entries + uses * d.extra_rows > most_positions) continue;
        carried.push_back(d);
        --copies_left;
        entries += uses * d.extra_rows;
    }
    // Planned afresh because added entries shift the tune positions after them.
    return carried.empty() ? plan : plan_orders(bytes, orders, channels, walk, room, carried);
}

}  // namespace melovra
