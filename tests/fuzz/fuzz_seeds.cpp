// Writes the seed corpus of every fuzz target: small valid inputs built in
// code, so no binary seed is ever committed. Usage: melovra_fuzz_seeds DIR
#include <filesystem>
#include <fmt/core.h>

#include "archive/archive_format.h"
#include "import/mod_writer.h"
#include "music/tune_writer.h"
#include "pictures/picture_convert.h"
#include "pictures/png_io.h"
#include "pictures/rix_codec.h"
#include "pictures/stand_in.h"
#include "support/files.h"
#include "support/tune_fixture.h"

namespace {

using namespace melovra;

void save(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(dir);
    test_support::write_bytes(dir / name, bytes);
}

// A small tune whose rows use every effect letter once.
std::vector<uint8_t> seed_tune(uint16_t channels) {
    // Orders and samples aside, patterns 0 and 1 are the ones filled below.
    TuneSpec t = test_support::blank_tune("seed", channels, {0, 1, 0});
    TuneSample s;
    s.name = "wave";
    // A ramp from -120 to 39 * 6 - 120 = 114, repeated ten times, so each value fits a signed
    // byte.
    for (int i = 0; i < 400; ++i) s.data.push_back(static_cast<int8_t>((i % 40) * 6 - 120));
    s.loop_start = 100;
    t.samples[0] = s;
    const char letters[] = "ABCDGJLPSUV";
    for (int p = 0; p < 2; ++p) {
        TunePattern& pattern = t.patterns[p];
        // Every fourth row gets one cell, 16 in a pattern, and the channel moves on by one each
        // time: with four channels, row 16 is back in channel 0.
        for (uint16_t row = 0; row < 64; row += 4) {
            Cell& c = pattern.at(row, static_cast<uint16_t>(row / 4 % channels));
            c.period = static_cast<uint16_t>(113 + row * 11);
            c.sample = 1;
            // The 16 cells run through the 11 letters and start again. Adding p makes pattern 0
            // begin at A and pattern 1 at B, so a letter meets a different row and parameter in
            // each.
            c.effect = static_cast<uint8_t>(letters[(row / 4 + p) % 11]);
            // The last row used is 60, which gives 181, so the parameter does not wrap in its
            // byte.
            c.param = static_cast<uint8_t>(row * 3 + 1);
        }
    }
    return write_tune(t);
}

std::vector<uint8_t> seed_mod(uint16_t channels) {
    ModSpec m;
    m.title = "seed";
    m.channels = channels;
    m.orders = {0, 0};
    auto& pattern = m.add_pattern();
    // The index moves on by two rows of cells at a time, so effects 0 to 15 fall on rows 0 to 30
    // of the first channel. With four channels, effect 15 is cell 120.
    for (uint8_t fx = 0; fx < 16; ++fx) pattern[fx * 2u * channels] = ModCell{.period = 428, .sample = 1, .effect = fx, .param = 0x12};
    // The cast wraps after 127: the data goes 0 to 127, then -128 to -57.
    for (int i = 0; i < 200; ++i) m.samples[0].data.push_back(static_cast<int8_t>(i));
    // A word is two bytes, so the loop runs from byte 40 to byte 120, inside the 200 bytes of
    // data.
    m.samples[0].loop_start_words = 20;
    m.samples[0].loop_length_words = 40;
    return write_mod(m);
}

// An executable with an MZ header saying the load image ends at 512, then an
// archive of two tunes.
std::vector<uint8_t> seed_executable() {
    std::vector<uint8_t> exe(512, 0);
    exe[0] = 'M';
    exe[1] = 'Z';
    exe[4] = 1;  // one page, the last one full
    const ArchiveFile files[] = {{"MORCATS.QSX", seed_tune(4)}, {"VESK_1.QSX", seed_tune(8)}};
    // 512 is where the archive will stand in the finished file. It must agree with the size of exe
    // and with the page count in the header.
    const auto archive = build_archive(files, 512);
    exe.insert(exe.end(), archive.begin(), archive.end());
    return exe;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: melovra_fuzz_seeds DIR\n");
        return 64;
    }
    const std::filesystem::path root = argv[1];
    save(root / "tune", "four.qsx", seed_tune(4));
    save(root / "tune", "eight.qsx", seed_tune(8));
    save(root / "mod_import", "four.mod", seed_mod(4));
    save(root / "mod_import", "eight.mod", seed_mod(8));
    save(root / "archive", "mz.exe", seed_executable());
    // The settings target splits its input at the first newline, so the first line has to be a
    // valid BLASTER value and the rest a valid key script.
    const std::string settings = "A220 I7 D1 T4\n+70 F7 +100 down:F2 up:F2 +300 Esc";
    save(root / "settings", "typical.txt", std::vector<uint8_t>(settings.begin(), settings.end()));
    // The six tunes' scores, as they stand in the source tree.
    std::filesystem::create_directories(root / "score");
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(MELOVRA_SOURCE_DIR) / "content/tunes")) {
        if (f.path().extension() == ".score") std::filesystem::copy_file(f.path(), root / "score" / f.path().filename(), std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::create_directories(root / "picture");
    // The picture target chooses its path by the PNG signature, so it gets one seed of each kind.
    // The record is made from the PNG as read back, and the folder has to exist before the PNG is
    // written.
    write_png(root / "picture" / "scene.png", 320, 200, stand_in_scene(0));
    const auto record = encode_rix(picture_from_image(read_png(root / "picture" / "scene.png")));
    save(root / "picture", "scene.rix", std::vector<uint8_t>(record.begin(), record.end()));
    return 0;
}
