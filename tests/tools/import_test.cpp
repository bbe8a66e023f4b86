#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "import/mod_writer.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::run_tool;

namespace {

// Three channels, a note without a sample number, a pattern the song never
// plays, a tremolo (dropped), and the last 20 bytes of sample data cut off.
std::vector<uint8_t> module_with_a_bit_of_everything() {
    ModSpec m;
    m.title = "summary";
    m.channels = 3;
    m.orders = {1};
    m.add_pattern();
    auto& cells = m.add_pattern();
    cells[0] = ModCell{.period = 428, .sample = 1, .effect = 0, .param = 0};
    // One cell yields two report lines: a period with sample 0 is a note without a sample number,
    // and effect 7 is the tremolo.
    cells[3] = ModCell{.period = 320, .sample = 0, .effect = 0x7, .param = 0x44};
    m.samples[0].data.assign(100, 50);
    auto bytes = write_mod(m);
    // Sample data ends the file, so 80 of the 100 bytes announced remain.
    bytes.resize(bytes.size() - 20);
    return bytes;
}

// Imports `mod` to `tune`: the summary holds every one of `lines`; then
// --strict refuses it with `refusal` and leaves no tune.
void expect_summary_and_strict_refusal(const std::filesystem::path& mod, const std::filesystem::path& tune,
                                       std::initializer_list<const char*> lines, const std::string& refusal) {
    const auto loose = run_tool("import", {mod.string(), "-o", tune.string()});
    EXPECT_EQ(loose.exit_code, 0) << loose.err;
    EXPECT_TRUE(std::filesystem::exists(tune));
    for (const char* line : lines)
        EXPECT_NE(loose.err.find(line), std::string::npos) << "missing: " << line << "in:\n" << loose.err;
    std::filesystem::remove(tune);
    const auto strict = run_tool("import", {"--strict", mod.string(), "-o", tune.string()});
    EXPECT_EQ(strict.exit_code, 1);
    EXPECT_NE(strict.err.find(refusal), std::string::npos) << strict.err;
    EXPECT_FALSE(std::filesystem::exists(tune));
}

}  // namespace

TEST(ImportTool, SummarySaysWhatChangedAndStrictRefusesDropsAndMissingData) {
    const test_support::TempDir dir;
    const auto mod = dir.write("a.mod", module_with_a_bit_of_everything());
    const auto tune = dir.path() / "A.QSX";

    expect_summary_and_strict_refusal(
        mod, tune,
        {"imported \"summary\": 4 channels, 1 order positions, 1 patterns, 1 samples\n",
         "channels: module 0 1 2 -> tune 0 1 3 (tune 2 left empty, so each channel keeps its side)\n",
         "patterns the song never plays, left out: 1\n",
         "sample data cut off or missing: 1 samples, 20 bytes missing\n", "note without sample number ",
         "7xy tremolo "},
        "--strict: 1 effects would be dropped, 0 notes moved, 1 samples lack data; nothing written");
}

// A note beyond the table's octaves that no copy of its sample can reach is
// moved to another note: --strict refuses that too, and the summary says so.
TEST(ImportTool, StrictRefusesMovedNotes) {
    const test_support::TempDir dir;
    ModSpec m;
    m.title = "moved";
    m.orders = {0};
    auto& cells = m.add_pattern();
    m.samples[0].data.assign(64, 50);
    cells[0] = ModCell{.period = 57, .sample = 1, .effect = 0, .param = 0};  // an octave up: a copy plays it
    cells[4] = ModCell{.period = 20, .sample = 1, .effect = 0, .param = 0};  // beyond two octaves: moved
    const auto mod = dir.write("m.mod", write_mod(m));
    expect_summary_and_strict_refusal(
        mod, dir.path() / "M.QSX",
        {"samples copied an octave or two up or down, for notes beyond the table: 2\n",
         "notes beyond the table's three octaves, moved to another note: 1\n"},
        "--strict: 0 effects would be dropped, 1 notes moved, 0 samples lack data; nothing written");
}
