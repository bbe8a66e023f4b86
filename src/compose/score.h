#pragma once
// A parsed score: the header, the instruments as recipes, the patterns as
// cells, the order list. Everything in it has been checked against what the
// tune format can hold; compiling it cannot fail.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "compose/recipe.h"
#include "music/tune_writer.h"

namespace melovra::compose {

struct SourcePos {
    uint32_t line = 0;
    uint32_t column = 0;  // 1-based, in bytes
};

// "file:line:column: message", the form editors jump to.
struct ScoreError : std::runtime_error {
    ScoreError(const std::string& file, SourcePos pos, const std::string& message);
    std::string file;
    SourcePos pos;
    std::string message;
};

std::string located(const std::string& file, SourcePos pos, const std::string& message);

struct Instrument {
    uint8_t number = 0;  // 1..31
    std::string name;
    Recipe recipe;
};

struct NamedPattern {
    std::string name;
    TunePattern cells;
};

struct Score {
    std::string title;
    uint16_t channels = 0;
    std::vector<Instrument> instruments;  // in number order
    std::vector<NamedPattern> patterns;   // pattern n is the n-th declared
    std::vector<uint8_t> orders;
    std::vector<std::string> warnings;    // located, for the user to read
};

}  // namespace melovra::compose
