// melovra disk as a musician uses it: generated modules and pictures made
// into a disk, the disk run headless, and what it played and showed held
// against `melovra render` and `melovra picture`.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_format.h"
#include "data/file_name_table.h"
#include "data/picture_block.h"
#include "import/mod_writer.h"
#include "pictures/colour.h"
#include "pictures/picture_convert.h"
#include "pictures/png_io.h"
#include "pictures/stand_in.h"
#include "pictures/title_legend.h"
#include "render/disk_image.h"
#include "render/picture_block_writer.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace melovra {
namespace {

namespace fs = std::filesystem;
using test_support::built_program;
using test_support::read_bytes;
using test_support::run_tool;
using test_support::shell_quoted;
using test_support::TempDir;
using test_support::ToolRun;

// Tune n: four channels holding a looped square wave of its own pitches
// from the first row, so it sounds at once and never falls silent.
std::vector<uint8_t> module_tune(int n) {
    // Both the pitches and the wave's cycle length depend on n, so that the tunes differ in the
    // bytes they render to. The playing test tells them apart by those bytes alone.
    ModSpec m;
    m.title = "Own tune " + std::to_string(n);
    m.orders = {0};
    auto& cells = m.add_pattern();
    // Cells lie row by row, four to a row. For n = 1, row 16 and channel 2 the cell is 16 * 4 + 2
    // = 66 and its period 200 + 40 + 120 + 16 = 376. Adding the row gives each of the four starts
    // a pitch of its own.
    for (uint16_t row = 0; row < 64; row += 16)
        for (uint16_t ch = 0; ch < 4; ++ch)
            cells[row * 4u + ch] = ModCell{
                .period = static_cast<uint16_t>(200 + 40 * n + 60 * ch + row), .sample = 1, .effect = 0, .param = 0};
    // One cycle is 8 + n bytes long. For n = 3 that is 11 bytes, of which the first 4 + 3 / 2 = 5
    // are high and the other six low.
    for (int i = 0; i < 64; ++i) m.samples[0].data.push_back(static_cast<int8_t>(i % (8 + n) < (4 + n / 2) ? 60 : -60));
    m.samples[0].loop_start_words = 0;
    // 32 words are 64 bytes, so the loop takes in the whole sample. Without it a note would end
    // after one short run through the data and the tune would fall silent between starts.
    m.samples[0].loop_length_words = 32;
    return write_mod(m);
}

// The page as `make web` builds it, in small: the page's program stands in
// as a few bytes around the built program's picture block, the drive is the
// 32-byte MZ header with the built program's tunes.
void write_page(const fs::path& folder) {
    fs::create_directories(folder);
    const std::vector<uint8_t> program = read_bytes(built_program);
    const Archive archive = read_archive(program);
    std::vector<ArchiveFile> tunes;
    // Entry offsets count from the start of the archive, which itself lies behind the program's
    // own code, so both are added to reach a tune's bytes.
    for (const auto& e : archive.entries)
        tunes.push_back({e.name, std::vector<uint8_t>(program.begin() + archive.start + e.offset,
                                                      program.begin() + archive.start + e.offset + e.size)});
    // Little-endian 16-bit fields follow the signature: 0x20 bytes in the last page, 1 page, no
    // relocations, a header of 2 paragraphs. The image therefore ends at byte 32, right where the
    // header does, and what is appended lies past the program's end.
    std::vector<uint8_t> drive = {'M', 'Z', 0x20, 0, 1, 0, 0, 0, 2, 0};
    drive.resize(28);
    // The relocation table's offset. It points just behind the 28 fixed bytes, and with a
    // relocation count of zero no entry has to be there.
    drive[0x18] = 0x1C;
    drive.resize(32);
    // The 32 equals the length of the drive so far, which is where the archive begins once
    // appended. The two have to change together.
    const auto packed = build_archive(tunes, 32);
    drive.insert(drive.end(), packed.begin(), packed.end());
    test_support::write_bytes(folder / "MELOVRA!.EXE", drive);

    // The WebAssembly magic number and version 1, then filler up to byte 200.
    std::vector<uint8_t> wasm = {0, 'a', 's', 'm', 1, 0, 0, 0};
    wasm.resize(200, 0x41);
    // The block is copied from the built program, so page and program start out with the same
    // pictures. Filler of different values before and after it puts it in the middle of the file,
    // at offset 200.
    const size_t block = find_picture_block(program);
    wasm.insert(wasm.end(), program.begin() + block, program.begin() + block + picture_block::size);
    wasm.resize(wasm.size() + 100, 0x42);
    test_support::write_bytes(folder / "melovra-core.wasm", wasm);
    test_support::write_text(folder / "index.html", "<!doctype html><title>MELOVRA</title>\n");
}

// Keys are paths relative to the folder, so two folders in different places compare equal when
// they hold the same names with the same bytes. Folders without files leave no trace in the map.
std::map<std::string, std::vector<uint8_t>> files_in(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = read_bytes(e.path());
    return files;
}

// Runs the program headless with these keys, a WAV capture and shots.
ToolRun run_disk(const fs::path& exe, const std::string& keys, const fs::path& wav, const std::string& shots) {
    // BLASTER describes the sound card in the usual DOS way: port 220h, interrupt 7, DMA channel
    // 1, card type 4. Shots are asked for as a folder, a colon and the frame numbers, separated by
    // commas.
    return test_support::run_program(exe, {{"MELOVRA_HOST", "headless"},
                                           {"BLASTER", "A220 I7 D1 T4"},
                                           {"MELOVRA_KEYS", keys},
                                           {"MELOVRA_WAV", wav.string()},
                                           {"MELOVRA_SHOTS", shots}});
}

// The shot's 320×200 picture (inside its 8-pixel border) in 8-bit colours.
std::vector<Rgb> shown_in(const fs::path& shot) {
    // Rows 8 to 207 and columns 8 to 327 are read, row by row, which gives 64000 pixels in the
    // same order as a converted picture's, so the two can be compared directly.
    const PngImage png = read_png(shot);
    std::vector<Rgb> picture;
    for (uint32_t y = 8; y < 208; ++y)
        for (uint32_t x = 8; x < 328; ++x) picture.push_back(png.pixels[y * png.width + x]);
    return picture;
}

// A picture's pixels as the VGA shows them.
std::vector<Rgb> seen(const IndexedPicture& picture) {
    // Colours pass through the palette's DAC values and back to 8 bits, because a VGA DAC holds
    // fewer bits per component than a PNG. Comparing with the source PNG's own colours would fail
    // on that rounding.
    std::vector<Rgb> colours;
    for (const uint8_t i : picture.pixels) colours.push_back(from_dac(palette_entry(picture.palette, i)));
    return colours;
}

// The size of a plain PCM WAV header; the samples start right behind it.
constexpr size_t wav_header = 44;
constexpr size_t half_bytes = 0x3800;  // a half of the DMA buffer in stereo
// One byte for each of the two channels at 22727 Hz, 45454 bytes a second. Half a buffer, 14336
// bytes, thus lasts about 0.315 s.
constexpr double bytes_per_second = 22727.0 * 2;
// The refresh rate of the VGA's 320x200 mode. Key delays and shots count these frames, and the
// playing test turns them into seconds with it.
constexpr double frames_per_second = 70.086;

TEST(DiskTool, NothingNamedGivesTheShippedDiskAndPage) {
    const TempDir dir;
    write_page(dir.path() / "page");
    const auto out = dir.path() / "disk";
    const ToolRun r = run_tool("disk", {"-o", out.string(), "--page", (dir.path() / "page").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Compared inside EXPECT_TRUE so that a failure doesn't print two whole programs byte by byte.
    EXPECT_TRUE(read_bytes(out / "MELOVRA!.EXE") == read_bytes(built_program));
    // The copy has to stay executable, which comparing the contents wouldn't show.
    EXPECT_TRUE(fs::status(out / "MELOVRA!.EXE").permissions() == fs::status(built_program).permissions());
    auto page = files_in(dir.path() / "page");
    auto web = files_in(out / "web");
    EXPECT_TRUE(page == web);
    // The drive, the WebAssembly program and index.html. The count also rules out that the two
    // maps are equal because both are empty.
    EXPECT_EQ(web.size(), 3u);
}

// Six generated modules and four generated pictures, the legend drawn: the
// disk shows the pictures as converted and plays each tune, from its key on,
// as `melovra render` renders it once imported, up to the next key.
TEST(DiskTool, OwnTunesAndPicturesPlayAsRenderedAndShowAsConverted) {
    const TempDir dir;
    write_page(dir.path() / "page");
    // Only F7 gets a caption here. F8 and F10 are left without one, so the legend expected below
    // falls back on their file names, hills and plasma.
    std::vector<std::string> args = {"-o",
                                     (dir.path() / "disk").string(),
                                     "--page",
                                     (dir.path() / "page").string(),
                                     "--legend",
                                     "--caption",
                                     "F7=Lake at dusk"};
    for (int n = 1; n <= 6; ++n) {
        const auto mod = dir.write("tune" + std::to_string(n) + ".mod", module_tune(n));
        args.push_back("--tune");
        args.push_back("F" + std::to_string(n) + "=" + mod.string());
    }
    // These arrays, the PNG paths and the shot frames below share one index: entry i is the same
    // picture in each. Index 0 has to stay the title, which the checks treat apart.
    const std::array<std::string, picture_count> keys = {"title", "F7", "F8", "F10"};
    const std::array<std::string, picture_count> names = {"mytitle", "lake", "hills", "plasma"};
    std::array<fs::path, picture_count> pngs;
    for (size_t i = 0; i < picture_count; ++i) {
        pngs[i] = dir.path() / (names[i] + ".png");
        write_png(pngs[i], picture_layout::width, picture_layout::height, stand_in_scene(static_cast<uint8_t>(i)));
        args.push_back("--picture");
        args.push_back(keys[i] + "=" + pngs[i].string());
    }
    const ToolRun made = run_tool("disk", args);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_NE(made.out.find("\"Own tune 3\" from"), std::string::npos) << made.out;
    EXPECT_NE(made.err.find("tune3.mod"), std::string::npos) << "each module's import summary, named: " << made.err;

    // Title, F7, F8, F10, each shot once shown whole; then the tunes.
    const std::string tour =
        "Space +110 F7 +210 F8 +210 F10 +210 Esc +210 F2 +300 F3 +300 F4 +300 F5 +300 F6 +300 F1 +300 Esc";
    // Adding up the delays puts F7 at frame 110, F8 at 320, F10 at 530 and the first Esc at 740.
    // Each shot comes 2 to 5 frames before the key that replaces its picture. F2 then falls on
    // frame 950 and each later key 300 frames after the one before.
    const std::array<uint64_t, picture_count> shot_frames = {105, 318, 528, 738};
    const auto wav = dir.path() / "disk.wav", shots = dir.path() / "shots";
    const ToolRun ran = run_disk(dir.path() / "disk" / "MELOVRA!.EXE", tour, wav, shots.string() + ":105,318,528,738");
    ASSERT_EQ(ran.exit_code, 0) << ran.err;

    // The rows in the order expected on the title: tune titles come from the modules, then the
    // given caption, the two file names and the fixed Esc entry.
    std::vector<LegendEntry> legend;
    for (int n = 1; n <= 6; ++n) legend.push_back({"F" + std::to_string(n), "Own tune " + std::to_string(n)});
    legend.insert(legend.end(), {{"F7", "Lake at dusk"}, {"F8", "hills"}, {"F10", "plasma"}, {"Esc", "Quit"}});
    for (size_t i = 0; i < picture_count; ++i) {
        SCOPED_TRACE(keys[i]);
        PngImage png = read_png(pngs[i]);
        // The legend is drawn into the full-colour image before it is converted, so its colours
        // take part in the choice of the palette. Drawing it after the conversion could give other
        // pixels.
        if (i == 0) png = PngImage{png.width, png.height, with_legend(png.pixels, legend), {}, {}};
        const auto shot = shots / fmt::format("frame-{:06}.png", shot_frames[i]);
        EXPECT_TRUE(shown_in(shot) == seen(picture_from_image(png)));
        // The title is left out because the disk shows it with the legend, which its PNG doesn't
        // have.
        if (i > 0) {
            // As `melovra picture` converts the file.
            const auto rix = dir.path() / (names[i] + ".rix");
            ASSERT_EQ(run_tool("picture", {pngs[i].string(), rix.string()}).exit_code, 0);
            // The converted file is turned back into a PNG by the same tool, so this check goes
            // through the command line alone and not through the library calls used above.
            const PngImage back = read_png([&] {
                const auto again = dir.path() / (names[i] + "-back.png");
                run_tool("picture", {rix.string(), again.string()});
                return again;
            }());
            EXPECT_TRUE(shown_in(shot) == back.pixels);
        }
    }

    const std::string played = test_support::read_text(wav);
    // Guards the substr calls that follow, which need the data to reach beyond the first half
    // buffer.
    ASSERT_GT(played.size(), wav_header + half_bytes);
    const std::string_view data = std::string_view(played).substr(wav_header);
    // Samples are unsigned 8-bit, so 0x80 is the middle of the range and means silence.
    EXPECT_EQ(data.substr(0, half_bytes).find_first_not_of('\x80'), std::string_view::npos)
        << "the first block is the start silence";
    // F1 plays from the start, the others from their keys: each up to the
    // next key (300 frames on, for F1 950), less the start silence of its
    // first half.
    size_t from = half_bytes;
    for (const int n : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE("tune " + std::to_string(n));
        const auto mod = dir.path() / ("tune" + std::to_string(n) + ".mod");
        const auto qsx = dir.path() / ("TUNE" + std::to_string(n) + ".QSX"),
                   raw = dir.path() / ("tune" + std::to_string(n) + ".raw");
        ASSERT_EQ(run_tool("import", {mod.string(), "-o", qsx.string()}).exit_code, 0);
        // 15 seconds is more than the longest stretch compared, about 13.2 s for F1, so a match
        // ends where the disk changes tune and not where the rendering runs out.
        const ToolRun render = run_tool("render", {qsx.string(), "-o", raw.string(), "--raw", "--seconds", "15"});
        ASSERT_EQ(render.exit_code, 0) << render.err;
        const std::string rendered = test_support::read_text(raw);
        const std::string_view start = std::string_view(rendered).substr(0, 4096);
        // The first tune must start exactly behind the start silence, so its place is fixed and
        // not searched for. The others are located by their first 4096 bytes, about 0.09 s of
        // sound.
        const size_t at = n == 1 ? half_bytes : data.find(start, from);
        ASSERT_NE(at, std::string_view::npos);
        const std::string_view music = data.substr(at);
        const auto same = std::mismatch(music.begin(), music.end(), rendered.begin(), rendered.end());
        const double seconds = static_cast<double>(same.first - music.begin()) / bytes_per_second;
        // For F1 this is 950 / 70.086 - 0.315, about 13.24 s; for the others 300 / 70.086 - 0.315,
        // about 3.97 s. The window below is wider on the early side than on the late one.
        const double until_key =
            (n == 1 ? 950 : 300) / frames_per_second - static_cast<double>(half_bytes) / bytes_per_second;
        EXPECT_GT(seconds, until_key - 0.15);
        EXPECT_LT(seconds, until_key + 0.05);
        from = at + 1;
    }
}

// Whatever is wrong with one input, the whole disk is refused with a line
// that names it, and nothing is written: no folder, nothing left aside.
TEST(DiskTool, ABadTuneOrPictureRefusesTheWholeDisk) {
    const TempDir dir;
    write_page(dir.path() / "page");
    const auto good_mod = dir.write("good.mod", module_tune(1));
    const auto title = dir.path() / "title.png";
    write_png(title, picture_layout::width, picture_layout::height, stand_in_scene(0));
    const auto small = dir.path() / "small.png";
    write_png(small, 100, 100, std::vector<Rgb>(100 * 100, Rgb{9, 9, 9}));
    std::vector<uint8_t> cut = module_tune(2);
    // A module's header alone takes 1084 bytes, so 1000 bytes end before the tag at offset 1080.
    cut.resize(1000);
    const auto cut_mod = dir.write("cut.mod", cut);
    std::vector<uint8_t> noise_bytes(6000);
    // Bytes run from 1 to 255 and start over, so the file holds no zero and is the same on each
    // run.
    for (size_t i = 0; i < noise_bytes.size(); ++i) noise_bytes[i] = static_cast<uint8_t>(i % 255 + 1);
    const auto noise = dir.write("noise.bin", noise_bytes);
    const auto score = dir.write("bad.score", std::string_view("title \"x\"\nnot a statement\n"));
    const auto text = dir.write("text.png", std::string_view("not a picture\n"));

    // Exit code 1 goes with an input whose contents or absence stop the disk, 2 with options that
    // are wrong in themselves. `says` is a part of the message, enough to show that the culprit is
    // named.
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int exit_code;
        std::string says;
    };
    const std::string t = title.string();
    // The caption case gives all four pictures so that the width is the one thing left to object
    // to. In the case of a key given twice, f7 counts as F7, so keys are matched without regard to
    // case.
    const Case cases[] = {
        {"a file that is no tune", {"--tune", "F2=" + noise.string()}, 1, "noise.bin: neither a tune file"},
        {"a module cut short", {"--tune", "F3=" + cut_mod.string()}, 1, "cut.mod"},
        {"a score with a mistake", {"--tune", "F4=" + score.string()}, 1, "bad.score:2:1: error"},
        {"a tune that is not there",
         {"--tune", "F5=" + (dir.path() / "none.mod").string()},
         1,
         "none.mod: no such file"},
        {"a picture of another size", {"--picture", "F8=" + small.string()}, 1, "small.png: the image is 100x100"},
        {"a picture that is no PNG", {"--picture", "F10=" + text.string()}, 1, "text.png"},
        {"a caption too wide",
         {"--picture", "title=" + t, "--picture", "F7=" + t, "--picture", "F8=" + t, "--picture", "F10=" + t,
          "--legend", "--caption", "F8=" + std::string(40, 'W')},
         1,
         "--caption F8"},
        {"a key the disk has not", {"--tune", "F7=" + good_mod.string()}, 2, "no key F7"},
        {"a tune with no key", {"--tune", "=x"}, 2, "--tune =x: no key before '='; the keys are F1, F2, F3, F4, F5,"},
        {"a picture with no key", {"--picture", "=" + t}, 2, ": no key before '='; the keys are title, F7"},
        {"a caption with no key", {"--caption", "=x"}, 2, "--caption =x: no key before '='; the keys are title, F7"},
        {"a key given twice", {"--picture", "F7=" + t, "--picture", "f7=" + t}, 2, "--picture F7 given twice"},
        {"the legend without a title", {"--legend"}, 2, "--picture title=PNG"},
        {"the legend without a caption", {"--picture", "title=" + t, "--legend"}, 2, "--caption F7=TEXT"},
        {"a caption without the legend", {"--caption", "F7=Lake"}, 2, "add --legend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, holding none of the inputs, so that emptiness afterwards
        // proves nothing was written.
        const TempDir out;
        // Every case also carries a good tune for F1, which must not reach the disk when another
        // input is refused.
        std::vector<std::string> args = {"-o",     (out.path() / "disk").string(),
                                         "--page", (dir.path() / "page").string(),
                                         "--tune", "F1=" + good_mod.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = run_tool("disk", args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(out.path())) << "something was written";
    }
}

// An existing folder is replaced only when it holds nothing but a disk's
// files; one holding anything else, or an input, is left as it was.
TEST(DiskTool, ReplacesAnEarlierDiskButNoFolderOfOtherFiles) {
    const TempDir dir;
    write_page(dir.path() / "page");
    const auto disk = dir.path() / "disk";
    const std::vector<std::string> page = {"--page", (dir.path() / "page").string()};
    // Each call writes to the same disk folder from the same page. The arguments are taken by
    // value, so the caller's list stays as it was.
    auto make = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-o", disk.string()});
        args.insert(args.end(), page.begin(), page.end());
        return run_tool("disk", args);
    };
    ASSERT_EQ(make({}).exit_code, 0);
    const auto mod = dir.write("own.mod", module_tune(4));
    const ToolRun again = make({"--tune", "F1=" + mod.string()});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    // The replaced program is taken apart and tune 0, the one for F1, looked up, which shows that
    // the second disk took the place of the first.
    const ProgramFile replaced = split_program(read_bytes(disk / "MELOVRA!.EXE"));
    EXPECT_EQ(tune_title(tune_for(replaced.files, 0)->bytes), "Own tune 4");

    // The program to build from lies inside the folder that would be replaced, so going on would
    // remove the input.
    const ToolRun from_itself = make({"--program", (disk / "MELOVRA!.EXE").string()});
    EXPECT_EQ(from_itself.exit_code, 1);
    EXPECT_NE(from_itself.err.find("holds the input"), std::string::npos) << from_itself.err;

    // The extra file lies in a subfolder, so the check for other files has to look below the top
    // level.
    test_support::write_text(disk / "web" / "notes.txt", "mine\n");
    const auto before = files_in(disk);
    const ToolRun kept = make({});
    EXPECT_EQ(kept.exit_code, 1);
    EXPECT_NE(kept.err.find("holds web/notes.txt"), std::string::npos) << kept.err;
    EXPECT_TRUE(files_in(disk) == before);
    size_t entries = 0;
    // A name with a leading dot adds 100, so a single hidden temporary left behind pushes the sum
    // far past 3.
    for (const auto& e : fs::directory_iterator(dir.path()))
        entries += e.path().filename().string().starts_with(".") ? 100 : 1;
    EXPECT_EQ(entries, 3u) << "page, disk and own.mod, nothing left aside";
}

}  // namespace
}  // namespace melovra
