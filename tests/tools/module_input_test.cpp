// Every subcommand that takes a tune takes a module too, known by its
// content whatever its name, and says in one line what a file that is
// neither is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "import/mod_writer.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::run_tool;

namespace {

// One looped square wave, 32 bytes high and 32 low, started by a single note in the first cell.
// The title is what the tests look for in the import summary, so it has to stay in step with them.
std::vector<uint8_t> square_module() {
    ModSpec m;
    m.title = "named oddly";
    m.orders = {0};
    m.add_pattern();
    for (int i = 0; i < 64; ++i) m.samples[0].data.push_back(static_cast<int8_t>(i < 32 ? 100 : -100));
    m.samples[0].loop_length_words = 32;
    m.patterns[0][0] = ModCell{.period = 428, .sample = 1};
    return write_mod(m);
}

// n has to be above 0x821, since the channel count is written there. The seed is fixed, so the
// bytes are the same on each run. The count is little-endian: 0xD6 * 256 + 0 = 54784.
std::vector<uint8_t> random_bytes(size_t n) {
    std::mt19937 rng(24);
    std::vector<uint8_t> b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
    b[0x820] = 0x00, b[0x821] = 0xD6;  // 54784 channels, were it a tune
    return b;
}

// Moves on by one character after a match, so overlapping matches are counted as well.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(ModuleInput, EverySubcommandTakesAModuleByItsContent) {
    const test_support::TempDir dir;
    // SDL's disk driver writes the sound to the file named below, so `play` runs on a machine
    // without a sound device. The tool inherits both variables from this process.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir.path() / "device.raw").c_str(), 1);
    struct Case {
        const char* name;               // of the module file
        std::vector<std::string> args;  // the file is added at the end
    };
    // The names carry no hint that would give a module away by its extension: a neutral .bin, the
    // form with mod in front, and no extension at all. Three ways of rendering are covered along
    // with info, trace and play.
    const Case cases[] = {
        {"song.bin", {"render", "--seconds", "0.2", "-o", (dir.path() / "song.flac").string()}},
        {"mod.tiny", {"render", "--seconds", "0.2", "-o", (dir.path() / "tiny.wav").string()}},
        {"SONG", {"render", "--seconds", "0.2", "--split-channels", "-o", (dir.path() / "stem.wav").string()}},
        {"song.bin", {"info"}},
        {"song.bin", {"trace", "--ticks", "2"}},
        {"song.bin", {"play", "--seconds", "0.2"}},
    };
    for (const Case& k : cases) {
        const auto file = dir.write(k.name, square_module());
        std::vector<std::string> args = k.args;
        args.push_back(file.string());
        SCOPED_TRACE(testing::Message() << args.front() << " " << k.name);
        const auto run = run_tool(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(count(run.err, "imported \"named oddly\""), 1u) << run.err;  // the summary once
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    // Reads the song.bin that the loop wrote last, so it has to come after it. The report must
    // describe the imported tune with the module's four channels.
    const auto info = run_tool({"info", (dir.path() / "song.bin").string()});
    EXPECT_NE(info.out.find("channels  4\n"), std::string::npos) << info.out;
}

TEST(ModuleInput, AFileThatIsNeitherGetsOneLineSayingWhatItIsNot) {
    const test_support::TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* tune_part;    // what keeps it from being a tune
        const char* module_part;  // and a module
    };
    std::vector<uint8_t> other_tag = square_module();
    // With the three letters copied in below, the tag at 1080 to 1083 reads FLT8. The rest of the
    // module stays intact, so the tag is the one reason to refuse it.
    other_tag[1083] = '8';  // FLT8: another tracker's 8 channels
    std::copy_n("FLT", 3, other_tag.begin() + 1080);
    // The count of 0 for eight.mod comes from the module's own layout: 0x820 is 2080, which falls
    // in the first pattern, bytes 1084 to 2107, at row 62, where the cells are empty. The ten zero
    // bytes end before either test has anything to read.
    const Case cases[] = {
        {"song.mod", random_bytes(5000), "(its channel count at offset 0x820 would be 54784; a tune has 1 to 32)",
         "(no M.K., FLT4 or NCHN tag at offset 1080)"},
        {"song.bin", std::vector<uint8_t>(10, 0), "(10 bytes, too short for one)",
         "(no M.K., FLT4 or NCHN tag at offset 1080)"},
        {"eight.mod", other_tag, "(its channel count at offset 0x820 would be 0; a tune has 1 to 32)",
         "(its tag at offset 1080, \"FLT8\", is none of M.K., M!K!, FLT4, 1CHN..9CHN, 10CH..32CH)"},
    };
    for (const Case& k : cases) {
        const auto file = dir.write(k.name, k.bytes).string();
        for (const char* command : {"render", "info", "trace", "play"}) {
            SCOPED_TRACE(testing::Message() << command << " " << k.name);
            std::vector<std::string> args{command, file};
            // Only render needs an output file; the other commands take the input alone.
            if (std::string(command) == "render") args.insert(args.end(), {"-o", (dir.path() / "out.wav").string()});
            const auto run = run_tool(args);
            EXPECT_EQ(run.exit_code, 1);
            // The whole of standard error is compared, so the message has to be the same for the
            // four commands and nothing may follow it.
            EXPECT_EQ(run.err, "melovra: " + file + " is neither a tune file " + k.tune_part + " nor a module " +
                                   k.module_part + "; give a tune file (.QSX) or a 31-sample module\n");
            // A refused render must not leave an output file behind, not even an empty one.
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
        }
    }
}
