#pragma once
// What goes into a program's archive, checked as `melovra pack` checks it,
// for pack and disk alike.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace melovra {

// A tune the program will play: neither empty, nor larger than its loader
// takes, nor breaking a rule of the tune format (what `melovra info --check`
// lists). Throws TuneError naming `tune`.
void check_packed_tune(const std::filesystem::path& tune, std::span<const uint8_t> bytes);

}  // namespace melovra
