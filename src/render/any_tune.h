#pragma once
// A tune from a file of any kind the tools take, told by its content: a
// 31-sample module (its channel tag) is imported as `melovra import` imports
// it, its summary shown on stderr; a text (no control bytes but tabs and
// line ends) is a score,
// compiled as `melovra compose` compiles it, its warnings shown; anything
// else is taken as a tune file as it is. The result is checked as `melovra
// pack` checks what it packs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace melovra {

struct AnyTune {
    std::string kind;  // "tune", "module" or "score"
    std::vector<uint8_t> bytes;
};

// Throws TuneError (or FileError) naming the file and what is wrong.
AnyTune read_any_tune(const std::filesystem::path& file);

}  // namespace melovra
