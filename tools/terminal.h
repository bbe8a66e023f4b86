#pragma once
// The terminal of an interactive tool: keys one at a time without echo while
// it runs, the modes it had given back when it ends — also when a stop signal
// (files/stop_signals) ends it, as the tool unwinds.
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

namespace melovra::tools {

enum class Key { none, space, next, previous, left, right, quit, louder, softer };

class Terminal {
public:
    // Raw keys when standard input is a terminal.
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool keys() const { return saved_.has_value(); }
    // The keys typed since the last call (none when input is no terminal).
    std::vector<Key> read_keys();
private:
    std::optional<termios> saved_;
};

// The keys in the bytes a terminal sends: arrows as ESC [ C / ESC [ D, a lone
// ESC as itself.
std::vector<Key> parse_keys(const std::string& bytes);

}  // namespace melovra::tools
