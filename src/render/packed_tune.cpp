/*
 * Runs the cheap size checks first and the full format check last, each failure throwing a
 * TuneError that opens with the tune's path.
 */
#include "render/packed_tune.h"
#include "render/tune_drive.h"

#include <fmt/core.h>

#include "music/tune_check.h"
#include "soundmem/arena.h"

namespace melovra {

void check_packed_tune(const std::filesystem::path& tune, std::span<const uint8_t> bytes) {
    if (bytes.empty()) throw TuneError(fmt::format("{}: empty; a tune holds at least its 4 KiB header", tune.string()));
    if (bytes.size() > max_tune_end)
        throw TuneError(
            fmt::format("{}: {} bytes; the program loads at most {}", tune.string(), bytes.size(), max_tune_end));
    // Reached only with 1 to max_tune_end bytes; the message counts the problems but quotes just
    // the first.
    const auto problems = check_tune(bytes);
    if (!problems.empty())
        throw TuneError(
            fmt::format("{}: breaks {} rule{} of the tune format, the first: {} (melovra info --check lists them)",
                        tune.string(), problems.size(), problems.size() == 1 ? "" : "s", problems.front().message));
}

}  // namespace melovra
