#pragma once
// The lexical layer of a score: lines without their comments, words and
// quoted strings with the column they start at, and the number forms of a
// score. Every failure names the file, line and column.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compose/score.h"

namespace melovra::compose {

struct Token {
    std::string text;  // a quoted string without its quotes
    SourcePos pos;
    bool quoted = false;
};

class ScoreText {
public:
    ScoreText(std::string_view text, std::string file);

    const std::string& file() const { return file_; }
    size_t line_count() const { return lines_.size(); }
    // Line i (0-based) with its comment removed; its number is i + 1.
    std::string_view line(size_t i) const { return lines_[i]; }

    // The words of line i, or of its bytes [from, to) only.
    std::vector<Token> tokens(size_t i, size_t from = 0, size_t to = std::string_view::npos) const;

    [[noreturn]] void fail(SourcePos pos, const std::string& message) const;
    [[noreturn]] void fail(const Token& at, const std::string& message) const { fail(at.pos, message); }

    double number(const Token& t, double low, double high, std::string_view what) const;
    long integer(const Token& t, long low, long high, std::string_view what) const;
    uint8_t hex_byte(const Token& t, std::string_view what) const;  // two hex digits

private:
    template <typename T>
    T ranged(const Token& t, T low, T high, std::string_view what, std::string_view kind) const;

    std::string file_;
    std::vector<std::string_view> lines_;
};

}  // namespace melovra::compose
