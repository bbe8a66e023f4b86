#include "import/mod_loops.h"

#include <algorithm>

namespace melovra {

namespace {

// A jump names its position in a byte: the tune's list stays within 256.
constexpr size_t most_positions = 256;

bool whole_pattern(const PatternLoop& l) { return l.start == 0 && l.row == mod_layout::rows - 1; }

}  // namespace

OrderPlan plan_orders(std::span<const uint8_t> bytes, std::span<const uint8_t> orders, uint16_t channels, const SongWalk& walk,
                      size_t room) {
    OrderPlan plan;
    for (size_t i = 0; i < orders.size(); ++i) {
        const uint8_t pattern = orders[i];
        const auto& loops = walk.loops()[i];
        plan.positions.push_back(static_cast<uint8_t>(std::min(plan.entries.size(), most_positions - 1)));
        bool carried = !loops.empty() && !walk.endless() && !walk.loop_entered_midway(static_cast<uint8_t>(i));
        size_t passes = 0, new_copies = 0;
        for (size_t k = 0; carried && k < loops.size(); ++k) {
            const PatternLoop& l = loops[k];
            const RowFlow flow = row_flow(bytes, pattern, l.row, channels);
            carried = l.start <= l.row && (k == 0 || l.start > loops[k - 1].row) && !flow.jump && !flow.break_row;
            passes += l.times;
            const auto same = [&](const LoopCopy& c) { return c.module_pattern == pattern && c.loop == l; };
            new_copies += !whole_pattern(l) && std::none_of(plan.copies.begin(), plan.copies.end(), same);
        }
        const size_t later = orders.size() - i;  // this position's own pass and those after it
        carried = carried && new_copies <= room && plan.entries.size() + passes + later <= most_positions;
        if (!carried) {
            plan.loops_dropped += static_cast<unsigned>(loops.size());
            plan.entries.push_back(OrderEntry{pattern, std::nullopt});
            continue;
        }
        for (const PatternLoop& l : loops) {
            std::optional<size_t> copy;
            if (!whole_pattern(l)) {
                const auto same = [&](const LoopCopy& c) { return c.module_pattern == pattern && c.loop == l; };
                const auto found = std::find_if(plan.copies.begin(), plan.copies.end(), same);
                copy = static_cast<size_t>(found - plan.copies.begin());
                if (found == plan.copies.end()) plan.copies.push_back(LoopCopy{pattern, l});
            }
            for (unsigned t = 0; t < l.times; ++t) plan.entries.push_back(OrderEntry{pattern, copy});
        }
        plan.entries.push_back(OrderEntry{pattern, std::nullopt});
        room -= new_copies;
        plan.loops_carried += static_cast<unsigned>(loops.size());
    }
    return plan;
}

}  // namespace melovra
