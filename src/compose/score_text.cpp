/*
 * Splits the text of a score into lines once, then cuts a line into words and reads numbers on
 * request. The lines are views into the caller's text, which must outlive the ScoreText, while
 * tokens own their words. Each token keeps its position, so that a fault found later, here or in a
 * parser, can throw a ScoreError that points at it.
 */
#include "compose/score_text.h"

#include <fmt/core.h>

#include <charconv>
#include <optional>

namespace melovra::compose {

std::string located(const std::string& file, SourcePos pos, const std::string& message) {
    return fmt::format("{}:{}:{}: {}", file, pos.line, pos.column, message);
}

// what() carries the located text, message the bare one.
ScoreError::ScoreError(const std::string& file_name, SourcePos where, const std::string& what)
    : std::runtime_error(located(file_name, where, what)), file(file_name), pos(where), message(what) {}

namespace {

// ';' starts a comment, except inside a quoted string.
std::string_view strip_comment(std::string_view line) {
    // An unclosed quote keeps the rest of the line, semicolons included; tokens then reports the
    // missing quote.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ';' && !quoted) return line.substr(0, i);
    }
    return line;
}

// Counting '\r' as blank lets lines that end in CR LF read like the others.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

ScoreText::ScoreText(std::string_view text, std::string file) : file_(std::move(file)) {
    size_t at = 0;
    // The <= gives empty text one line, and text ending in a newline a last empty one.
    while (at <= text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines_.push_back(strip_comment(text.substr(at, end - at)));
        at = end + 1;
    }
}

std::vector<Token> ScoreText::tokens(size_t i, size_t from, size_t to) const {
    // Cut at its end but not at from, so that at stays an offset into the whole line and the
    // columns come out right.
    const std::string_view s = lines_[i].substr(0, std::min(to, lines_[i].size()));
    const uint32_t line_number = static_cast<uint32_t>(i + 1);
    std::vector<Token> out;
    size_t at = std::min(from, s.size());
    while (true) {
        while (at < s.size() && blank(s[at])) ++at;
        if (at == s.size()) return out;
        const SourcePos pos{line_number, static_cast<uint32_t>(at + 1)};
        if (s[at] == '"') {
            const size_t close = s.find('"', at + 1);
            if (close == std::string_view::npos) fail(pos, "this string has no closing quote");
            out.push_back(Token{std::string(s.substr(at + 1, close - at - 1)), pos, true});
            at = close + 1;
            continue;
        }
        size_t end = at;
        while (end < s.size() && !blank(s[end]) && s[end] != '"') ++end;
        out.push_back(Token{std::string(s.substr(at, end - at)), pos, false});
        at = end;
    }
}

void ScoreText::fail(SourcePos pos, const std::string& message) const { throw ScoreError(file_, pos, message); }

namespace {

// A decimal number with an optional '+', whole of the token, or nothing.
template <typename T>
std::optional<T> decimal(const Token& t) {
    std::string_view s = t.text;
    // from_chars takes a '-' but not a '+', so the plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    T v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for T gives nothing as well, and so does one with text after it, as in
    // "12x".
    if (t.quoted || s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

template <typename T>
T ScoreText::ranged(const Token& t, T low, T high, std::string_view what, std::string_view kind) const {
    const std::optional<T> v = decimal<T>(t);
    if (!v) fail(t, fmt::format("{} must be {}, not \"{}\"", what, kind, t.text));
    // Written as "not within" so that a NaN fails too.
    if (!(*v >= low && *v <= high)) fail(t, fmt::format("{} must lie within {}..{}, not {}", what, low, high, t.text));
    return *v;
}

double ScoreText::number(const Token& t, double low, double high, std::string_view what) const {
    return ranged(t, low, high, what, "a number");
}

long ScoreText::integer(const Token& t, long low, long high, std::string_view what) const {
    return ranged(t, low, high, what, "a whole number");
}

uint8_t ScoreText::hex_byte(const Token& t, std::string_view what) const {
    unsigned v = 0;
    const std::string_view s = t.text;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    // Two hex digits cannot exceed 0xFF, so the cast below loses nothing; "4B" gives 75.
    if (s.size() != 2 || ec != std::errc() || end != s.data() + s.size()) {
        fail(t, fmt::format("{} must be two hex digits, not \"{}\"", what, t.text));
    }
    return static_cast<uint8_t>(v);
}

}  // namespace melovra::compose
