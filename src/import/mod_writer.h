#pragma once
// Writes 31-sample tracker modules: the fixtures of the importer's tests and
// the generated modules of the side-by-side benchmark.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "import/mod_format.h"

namespace melovra {

struct ModSample {
    std::string name;
    std::vector<int8_t> data;  // even length
    uint8_t finetune = 0, volume = 64;
    uint16_t loop_start_words = 0, loop_length_words = 1;  // 1 word = no loop
};

struct ModSpec {
    std::string title;
    uint16_t channels = 4;
    std::vector<uint8_t> orders;
    std::vector<std::vector<ModCell>> patterns;  // 64 × channels cells each, row-major
    std::array<ModSample, 31> samples{};

    std::vector<ModCell>& add_pattern() { return patterns.emplace_back(64u * channels); }
};

std::vector<uint8_t> write_mod(const ModSpec& mod);

}  // namespace melovra
