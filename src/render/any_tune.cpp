#include "render/any_tune.h"

#include <fmt/core.h>

#include <algorithm>

#include "compose/compile_score.h"
#include "compose/score_parser.h"
#include "files/input_kinds.h"
#include "import/mod_import.h"
#include "music/tune_check.h"
#include "music/tune_writer.h"
#include "render/import_summary.h"
#include "render/packed_tune.h"
#include "render/tune_drive.h"

namespace melovra {

namespace {

// The largest of the three kinds' limits: a module may be the largest.
constexpr files::InputKind any_tune_input{"a tune, module or score", files::module_input.max_bytes};

std::vector<uint8_t> imported(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
    try {
        const ImportResult result = import_mod(bytes);
        fmt::print(stderr, "{}:\n", file.string());
        print_import_summary(result);
        return write_tune(result.tune);
    } catch (const ImportError& e) {
        throw TuneError(fmt::format("{}: {}", file.string(), e.what()));
    }
}

std::vector<uint8_t> composed(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
    using namespace compose;
    try {
        const Score score = parse_score(std::string(bytes.begin(), bytes.end()), file.string());
        for (const std::string& w : score.warnings) fmt::print(stderr, "{}\n", w);
        return write_tune(compile_score(score));
    } catch (const ScoreError& e) {
        throw TuneError(located(e.file, e.pos, "error: " + e.message));
    }
}

// A score is text: no control bytes but tabs and line ends. A tune file has
// NULs in its header, a module's sample headers have them or bytes above
// 0x7F, so neither reads as one.
bool is_text(std::span<const uint8_t> bytes) {
    return !bytes.empty() && std::none_of(bytes.begin(), bytes.end(),
                                          [](uint8_t b) { return b < 0x20 && b != '\t' && b != '\n' && b != '\r'; });
}

}  // namespace

AnyTune read_any_tune(const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = files::read_input(file, any_tune_input);
    AnyTune tune;
    if (is_module(bytes)) {
        tune = {"module", imported(file, bytes)};
    } else if (is_text(bytes)) {
        tune = {"score", composed(file, bytes)};
    } else {
        const auto problems = check_tune(bytes);
        const auto unreadable =
            std::find_if(problems.begin(), problems.end(), [](const TuneProblem& p) { return p.unreadable; });
        if (unreadable != problems.end())
            throw TuneError(fmt::format("{}: neither a tune file (QSX), a 31-sample module nor a score ({})",
                                        file.string(), unreadable->message));
        tune = {"tune", bytes};
    }
    check_packed_tune(file, tune.bytes);
    return tune;
}

}  // namespace melovra
