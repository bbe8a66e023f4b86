#include "terminal/keys.h"

#include <cstddef>
#include <optional>

namespace melovra::terminal {

namespace {

constexpr char esc = '\x1b';
// Longer than any sequence a terminal sends for a key (ESC [ 1 ; 5 ~ and the
// like); a start of one that grows past it is broken and dropped.
constexpr size_t longest_sequence = 32;

std::optional<Key> plain_key(char c) {
    switch (c) {
    case ' ':
        return Key::space;
    case 'n':
    case 'N':
    case '\n':
    case '\r':
        return Key::next;
    case 'p':
    case 'P':
    case '\x7f':
    case '\b':
        return Key::previous;
    case 'q':
    case 'Q':
        return Key::quit;
    case '+':
    case '=':
        return Key::louder;
    case '-':
    case '_':
        return Key::softer;
    default:
        return std::nullopt;
    }
}

bool is_final(char c) { return c >= 0x40 && c <= 0x7E; }
// A control sequence's parameter and intermediate bytes.
bool is_inner(char c) { return c >= 0x20 && c <= 0x3F; }

// The arrows without modifiers, as ESC [ C (normal cursor mode) or ESC O C
// (application mode). Ctrl+arrow, Alt+arrow (ESC [ 1 ; 3 C) are not ours.
std::optional<Key> arrow(char final) {
    if (final == 'C') return Key::right;
    if (final == 'D') return Key::left;
    return std::nullopt;
}

struct Sequence {
    size_t length = 0;  // 0: it may go on, wait for more bytes
    std::optional<Key> key;
};

// The sequence at the start of `bytes`, which starts with ESC. `ended`: no
// more bytes will come to complete it.
Sequence sequence_at(std::string_view bytes, bool ended) {
    const size_t size = bytes.size();
    if (size == 1) return ended ? Sequence{1, Key::quit} : Sequence{};
    const char second = bytes[1];
    if (second == '[') {
        size_t i = 2;
        while (i < size && is_inner(bytes[i])) ++i;
        if (i == size) return ended ? Sequence{size, std::nullopt} : Sequence{};
        // A byte that can neither go on nor end it breaks the sequence: what
        // came so far is dropped and that byte read on its own.
        if (!is_final(bytes[i])) return Sequence{i, std::nullopt};
        return Sequence{i + 1, i == 2 ? arrow(bytes[i]) : std::nullopt};
    }
    if (second == 'O') {
        if (size == 2) return ended ? Sequence{2, std::nullopt} : Sequence{};
        if (!is_final(bytes[2])) return Sequence{2, std::nullopt};  // Alt+O
        return Sequence{3, arrow(bytes[2])};
    }
    if (second == esc) {
        // Alt with a key that sends a sequence (ESC ESC [ C on some
        // terminals); else the first ESC was a lone Esc.
        if (size == 2 && !ended) return Sequence{};
        if (size > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
            const Sequence inner = sequence_at(bytes.substr(1), ended);
            return inner.length == 0 ? Sequence{} : Sequence{1 + inner.length, std::nullopt};
        }
        return Sequence{1, Key::quit};
    }
    return Sequence{2, std::nullopt};  // Alt+key
}

// The keys of `bytes`; what may still grow into a sequence is left in it.
void take_keys(std::string& bytes, bool ended, std::vector<Key>& keys) {
    const std::string_view all(bytes);
    size_t i = 0;
    while (i < all.size()) {
        if (all[i] != esc) {
            if (const auto key = plain_key(all[i])) keys.push_back(*key);
            ++i;
            continue;
        }
        const Sequence s = sequence_at(all.substr(i), ended || all.size() - i > longest_sequence);
        if (s.length == 0) break;
        if (s.key) keys.push_back(*s.key);
        i += s.length;
    }
    bytes.erase(0, i);
}

}  // namespace

std::vector<Key> KeyParser::feed(std::string_view bytes, Clock::time_point now) {
    std::vector<Key> keys;
    if (!pending_.empty() && now - last_ >= lone_escape_wait) take_keys(pending_, true, keys);
    if (!bytes.empty()) last_ = now;
    pending_.append(bytes);
    take_keys(pending_, false, keys);
    return keys;
}

}  // namespace melovra::terminal
