/*
 * Builds the status text from a PlayStatus alone, without state or output of its own. All but the
 * title is formatted first, since its width decides how much of the title stays.
 */
#include "terminal/status_line.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "terminal/columns.h"

namespace melovra::terminal {

namespace {

// Eight steps of a level 0..64.
std::string meter(uint8_t level) {
    static constexpr std::array<const char*, 9> bars{" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    // Rounds up, so only level 0 is blank: 1 gives 71 / 64 = 1, 64 gives 8; higher levels stay at
    // the full block.
    return bars[std::min<size_t>(8, (level * 8u + 63) / 64)];
}

}  // namespace

std::string play_clock(uint64_t frames, uint16_t rate) {
    const uint64_t s = frames / rate;
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::string status_line(const PlayStatus& status, size_t room) {
    std::string rest =
        fmt::format(" {} / {}", play_clock(status.played, status.rate), play_clock(status.length, status.rate));
    if (const StatusSnapshot* h = status.heard) {
        rest += fmt::format("  ord {:02}/{:02} pat {:02} row {:02} spd {} tmp {} ", h->position.order_position,
                            status.orders, h->pattern, h->position.row, status.speed, status.tempo);
        for (uint16_t c = 0; c < h->channels; ++c) rest += meter(h->levels[c]);
    }
    if (status.volume != 100) rest += fmt::format("  vol {}%", status.volume);
    if (status.paused) rest += "  [paused]";
    const size_t beside = columns_of(status.name) + 3 + columns_of(rest);  // the title's quotes and space
    std::string title = status.title;
    // The ellipsis takes one column: with room 79 and beside 60, a 25-character title keeps 18.
    // Comparing first keeps the unsigned subtraction from wrapping.
    if (beside + title.size() > room) title = title.substr(0, beside + 1 < room ? room - beside - 1 : 0) + "…";
    return fmt::format("{} \"{}\"{}", status.name, title, rest);
}

}  // namespace melovra::terminal
