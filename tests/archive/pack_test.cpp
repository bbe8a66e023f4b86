// `melovra pack` as a user runs it: the command itself, on files in a scratch
// directory, then the packed program read back through the redirector.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "archive/redirector.h"
#include "archive_fixture.h"
#include "music/tune_writer.h"
#include "support/run_tool.h"
#include "support/tune_fixture.h"

using namespace melovra;
using namespace melovra::archive_test;
using test_support::run_tool;
using test_support::ToolRun;

namespace {

// A tune of exactly `size` bytes (at least 5,632): header, one 4-channel
// pattern and one sample that fills the rest.
std::vector<uint8_t> tune_of_size(uint32_t size, uint32_t seed) {
    // The subtraction is the format's fixed part: 0x1000 bytes before the patterns plus one
    // pattern of 4 channels, 6 bytes a cell and 64 rows, 5,632 in all. A size of 6000 leaves 368
    // bytes of noise. A size below 5,632 would wrap, since the arithmetic is unsigned.
    TuneSpec tune = test_support::blank_tune("size " + std::to_string(size), 4, {0});
    const auto noise = random_bytes(size - 0x1000 - 4 * 6 * 64, seed);
    tune.samples[0] = TuneSample{.name = "noise", .data = std::vector<int8_t>(noise.begin(), noise.end()), .loop_start = {}, .volume = 64, .finetune = 0};
    auto bytes = write_tune(tune);
    // Ties the sum above to what the writer really produces; the callers' chunk sizes and offsets
    // depend on the exact length.
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

// Three readers must agree on one packed file: the fixture's read_archive, the command's own
// --list and --extract, and the redirector on an emulated machine. Each is compared with the
// bodies kept in memory, not with another reader's result.
TEST(Pack, SixTunesRoundTripThroughListExtractAndTheRedirector) {
    TempDir dir;
    fs::create_directories(dir / "tunes");
    struct Tune {
        const char* file;  // as it lies on the build machine
        const char* archived;
        uint32_t size;
        std::vector<uint16_t> chunks;  // as the loader reads it
    };
    // The sizes sit around the loader's 64,000-byte reads, and a read that comes back short ends
    // the load. 63,999 therefore takes one read, while 64,000 and 128,000 need a further read that
    // returns 0. 208,096 is three full reads and 16,096. The mixed-case file names check that the
    // archive stores them in upper case.
    const Tune tunes[] = {
        {"morbrain.qsx", "MORBRAIN.QSX", 63999, {63999}},
        {"MorCats.Qsx", "MORCATS.QSX", 64000, {64000, 0}},
        {"MORRATTE.QSX", "MORRATTE.QSX", 208096, {64000, 64000, 64000, 16096}},
        {"vesk_1.qsx", "VESK_1.QSX", 64001, {64000, 1}},
        {"vesk_2.qsx", "VESK_2.QSX", 128000, {64000, 64000, 0}},
        {"vesk_3.qsx", "VESK_3.QSX", 6000, {6000}},
    };
    std::vector<std::string> args{"--exe", MELOVRA_TOOL_PATH, "--out", (dir / "MELOVRA!.EXE").string()};
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t i = 0; i < std::size(tunes); ++i) {
        // The index is the seed, so each tune has its own noise and a body stored under the wrong
        // name would show.
        bodies.push_back(tune_of_size(tunes[i].size, static_cast<uint32_t>(i)));
        write_bytes(dir / "tunes" / tunes[i].file, bodies.back());
        args.push_back((dir / "tunes" / tunes[i].file).string());
    }
    // Taken before the run, so that the comparison below can tell whether packing wrote to its
    // input.
    const auto program = read_bytes(MELOVRA_TOOL_PATH);
    const ToolRun packed = run_tool("pack", args);
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    EXPECT_EQ(read_bytes(MELOVRA_TOOL_PATH), program);  // the input is never changed
    EXPECT_NE(fs::status(dir / "MELOVRA!.EXE").permissions() & fs::perms::owner_exec, fs::perms::none);

    // The program first, then count, directory and bodies in order without gaps.
    const auto exe = read_bytes(dir / "MELOVRA!.EXE");
    ASSERT_TRUE(std::equal(program.begin(), program.end(), exe.begin()));
    const Archive archive = read_archive(exe);
    EXPECT_EQ(archive.start, program.size());
    ASSERT_EQ(archive.entries.size(), std::size(tunes));
    // Offsets count from the archive's start, not from the start of the file. The 2-byte count and
    // six 21-byte entries put the first body at 128 and the second at 128 + 63,999 = 64,127.
    uint32_t offset = 2 + 6 * 21;
    for (size_t i = 0; i < std::size(tunes); ++i) {
        EXPECT_EQ(archive.entries[i].name, tunes[i].archived);
        EXPECT_EQ(archive.entries[i].size, tunes[i].size);
        EXPECT_EQ(archive.entries[i].offset, offset);
        offset += tunes[i].size;
    }
    // After the loop the offset is the end of the last body, so this shows that nothing follows it
    // in the file.
    EXPECT_EQ(archive.start + offset, exe.size());

    const ToolRun listed = run_tool("pack", {"--list", (dir / "MELOVRA!.EXE").string(), "--extract", (dir / "out").string()});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find(fmt::format("archive at byte {}, 6 files", program.size())), std::string::npos) << listed.out;
    for (size_t i = 0; i < std::size(tunes); ++i) {
        const auto& e = archive.entries[i];
        // The newline belongs to the match: it proves that the line ends after the offset, with no
        // "cut short" note behind it.
        EXPECT_NE(listed.out.find(fmt::format("{:<13} {:>10} {:>10}\n", e.name, e.size, e.offset)), std::string::npos) << listed.out;
        EXPECT_EQ(read_bytes(dir / "out" / tunes[i].archived), bodies[i]) << tunes[i].archived;
    }

    // The packed program on its drive: every tune through the hook, byte for byte.
    platform::Machine machine(platform::MachineConfig{.drive = dir.path(), .conventional_kb = 640, .emm = false, .card = std::nullopt});
    Program dos(machine);
    dos.shrink_block();
    Redirector redirector(machine);
    // Saved before the hook goes in, as the value the vector must have again once the program has
    // ended.
    const FarPtr dos_entry = machine.vector(0x21);
    // An empty exit code means the installation returned instead of ending the program; the loads
    // below need it still running.
    ASSERT_EQ(exit_code_of([&] { redirector.install_redirector(dos.put_name("MELOVRA!.EXE")); }), std::nullopt);
    for (size_t i = 0; i < std::size(tunes); ++i) {
        // The loose copies lie in the tunes and out subdirectories, not at the root of the drive,
        // so a bare name can only be served from the archive.
        const auto loaded = dos.load(tunes[i].archived);
        EXPECT_EQ(loaded.chunks, tunes[i].chunks) << tunes[i].archived;
        EXPECT_TRUE(loaded.bytes == bodies[i]) << tunes[i].archived;
    }
    // DOS function 4Ch ends the program, here with code 0. The two checks after it hold only once
    // it has run: the vector is put back and no file stays open.
    EXPECT_EQ(exit_code_of([&] { dos.call(0x4C, 0); }), 0);
    EXPECT_EQ(machine.vector(0x21), dos_entry);
    EXPECT_EQ(machine.dos.files().open_count(), 0u);
}

// A small tune that keeps every rule of the format.
std::vector<uint8_t> good_tune(const std::string& title) { return write_tune(test_support::blank_tune(title, 4, {0})); }

// Good inputs and singly spoiled ones are set up first, then every refusal runs from one table.
// The checks on what was left untouched come after the table and before the last pack, which
// writes the output path the refusals had to leave absent.
TEST(Pack, RefusesWhatTheProgramCouldNotOpenAndNeverTouchesItsInputs) {
    TempDir dir;
    const auto program = mz_program(2000);
    write_bytes(dir / "prog.exe", program);
    // An unusual mode, so that the permission check on the packed file shows they were copied from
    // the program and not left at a default.
    fs::permissions(dir / "prog.exe", fs::perms::owner_all | fs::perms::group_read);
    // The first name has 11 characters before the dot where DOS allows 8, and the second has two
    // dots. Each tune's title is its file name, which lets the end of the test rebuild ok.qsx for
    // comparison.
    for (const char* name : {"toolongname.qsx", "a.b.qsx", "ok.qsx"}) write_bytes(dir / name, good_tune(name));
    fs::create_directories(dir / "x");
    fs::create_directories(dir / "y");
    // These two differ in directory and case, and collide only once reduced to upper-case base
    // names.
    write_bytes(dir / "x" / "same.qsx", good_tune("one"));
    write_bytes(dir / "y" / "SAME.QSX", good_tune("two"));
    write_bytes(dir / "junk", random_bytes(100, 5));
    write_bytes(dir / "empty.qsx", {});
    auto broken = good_tune("broken");
    broken[0x820] = 33;  // the channel count, beyond the player's 32
    write_bytes(dir / "broken.qsx", broken);
    // What --exe must refuse: a WAV read as an MZ header would give a load
    // image of whatever its bytes say.
    std::vector<uint8_t> wav{'R', 'I', 'F', 'F', 0x24, 0x10, 0, 0, 'W', 'A', 'V', 'E'};
    wav.resize(4096, 0x80);
    write_bytes(dir / "tune.wav", wav);
    // Patches a fresh copy of the program each time, so every file has just one fault and its
    // refusal can have no other cause.
    auto mz_with = [&](const char* name, uint32_t at, std::vector<uint8_t> bytes) {
        auto exe = program;
        std::copy(bytes.begin(), bytes.end(), exe.begin() + at);
        write_bytes(dir / name, exe);
        return (dir / name).string();
    };
    // Bytes 2 to 5 of an MZ header hold the length of the last page and the number of pages; with
    // both zero the image has no size.
    const std::string no_pages = mz_with("nopages.exe", 2, {0, 0, 0, 0});
    // The little-endian word is 512. A full last page is written as 0, so the field may not go
    // beyond 511.
    const std::string long_page = mz_with("longpage.exe", 2, {0, 2});
    // The header size is counted in 16-byte paragraphs: 255 of them are 4,080 bytes, more than the
    // whole 2,000-byte program.
    const std::string big_header = mz_with("bighead.exe", 8, {0xFF, 0x00});
    // Claims 64 relocations of 4 bytes each, a table of 256 bytes.
    const std::string relocations_out = mz_with("reloc.exe", 6, {0x40, 0x00});
    const std::string elf_cut = (dir / "elfcut").string();
    const auto tool = read_bytes(MELOVRA_TOOL_PATH);
    // The cut keeps the ELF signature, so the refusal has to come from following the header to its
    // tables.
    write_bytes(elf_cut, std::span(tool).first(4096));

    // A packed program whose directory a test then spoils.
    const std::string good = (dir / "GOOD.EXE").string();
    ASSERT_EQ(run_tool("pack", {"--exe", (dir / "prog.exe").string(), "--out", good, (dir / "ok.qsx").string()}).exit_code, 0);
    EXPECT_EQ(fs::status(good).permissions(), fs::status(dir / "prog.exe").permissions());
    auto spoil = [&](const char* name, size_t at, std::vector<uint8_t> bytes) {
        auto exe = read_bytes(good);
        std::copy(bytes.begin(), bytes.end(), exe.begin() + static_cast<std::ptrdiff_t>(at));
        write_bytes(dir / name, exe);
        return (dir / name).string();
    };
    // The archive starts at 2000, and byte 17 of an entry is its offset field. With one entry the
    // directory ends at 2 + 21 = 23, so 22 is the largest offset that still falls inside it.
    const std::string into_directory = spoil("INTO.EXE", 2000 + 2 + 17, {22, 0, 0, 0});
    // Overwrites the stored name with "../E" and a terminating zero. Joined to the extraction
    // directory ex, it would land one level up, which is why both places are checked for an E
    // below.
    const std::string escaping = spoil("ESCAPE.EXE", 2000 + 2, {'.', '.', '/', 'E', 0});

    const std::string exe = (dir / "prog.exe").string(), out = (dir / "OUT.EXE").string();
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--exe", exe, "--out", out, (dir / "toolongname.qsx").string()}, "not a DOS file name"},
        {{"--exe", exe, "--out", out, (dir / "a.b.qsx").string()}, "not a DOS file name"},
        {{"--exe", exe, "--out", out, (dir / "x" / "same.qsx").string(), (dir / "y" / "SAME.QSX").string()}, "\"SAME.QSX\" is named twice"},
        {{"--exe", exe, "--out", exe, (dir / "ok.qsx").string()}, "is the input " + exe + " itself"},
        {{"--exe", exe, "--out", (dir / "ok.qsx").string(), (dir / "ok.qsx").string()}, "ok.qsx itself"},
        {{"--exe", exe, "--out", out, (dir / "empty.qsx").string()}, "empty.qsx: empty"},
        {{"--exe", exe, "--out", out, (dir / "ok.qsx").string(), (dir / "broken.qsx").string()}, "broken.qsx: breaks 1 rule of the tune format, the first: the channel count 33"},
        {{"--exe", (dir / "junk").string(), "--out", out}, "junk: not an executable: it starts with neither the ELF nor the MZ signature"},
        {{"--exe", (dir / "tune.wav").string(), "--out", out}, "tune.wav: not an executable"},
        {{"--exe", no_pages, "--out", out}, "no load image"},
        {{"--exe", long_page, "--out", out}, "no load image"},
        {{"--exe", big_header, "--out", out}, "an MZ header of 4080 bytes"},
        {{"--exe", relocations_out, "--out", out}, "does not hold its relocation table"},
        {{"--exe", elf_cut, "--out", out}, "tables that leave the file"},
        {{"--list", into_directory}, "starts at 22, inside the directory, which ends at 23"},
        {{"--list", (dir / "junk").string()}, "junk: not an executable"},
        {{"--list", no_pages}, "no load image"},
        {{"--list", escaping, "--extract", (dir / "ex").string()}, "not a DOS file name in upper case"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool("pack", c.args);
        EXPECT_EQ(r.exit_code, 1) << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // Exactly one line of error. None of these inputs is a tune the program opens, so a
        // refusal must also come without the warnings that a successful pack would print for them.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir / "E"));
    EXPECT_FALSE(fs::exists(dir / "ex" / "E"));
    EXPECT_EQ(read_bytes(dir / "prog.exe"), program);
    EXPECT_EQ(read_bytes(dir / "ok.qsx"), good_tune("ok.qsx"));

    // Packing a packed program replaces its archive rather than stacking another.
    ASSERT_EQ(run_tool("pack", {"--exe", good, "--out", out, (dir / "x" / "same.qsx").string()}).exit_code, 0);
    const Archive again = read_archive(read_bytes(out));
    // The program is still 2,000 bytes long, so the old archive was dropped and not counted as
    // part of it; the single entry shows that OK.QSX went with it.
    EXPECT_EQ(again.start, 2000u);
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries[0].name, "SAME.QSX");
}

// An archive cut inside a tune still lists, each entry the cut reaches
// marked, and fails; nothing of it is extracted. A directory cut short is
// refused outright.
TEST(Pack, ListingSaysWhichEntriesTheFileCutsShort) {
    TempDir dir;
    std::vector<ArchiveFile> files;
    for (const char* name : {"MORBRAIN.QSX", "MORCATS.QSX", "VESK_1.QSX"}) files.push_back({name, good_tune(name)});
    // Also used as the length of the third tune in the cases below, so the three titles must not
    // change the size of the file.
    const uint32_t body = static_cast<uint32_t>(files[0].bytes.size());
    // Joined in memory, so the listing is tested without relying on the pack command to build its
    // input.
    const auto whole = concat(mz_program(512), build_archive(files, 512));
    const uint32_t bodies = 512 + 2 + 3 * 21;
    struct Case {
        const char* what;
        size_t keep;              // bytes of the packed file kept
        std::vector<std::string> cut;  // the listing's notes, entry by entry ("" for whole)
        std::string error;        // "" when the listing succeeds
    };
    // The bodies start at 512 + 2 + 63 = 577. Keeping 100 bytes past the first leaves the second
    // with 100 and the third with 0. The last case keeps one entry and 9 bytes of the next, and
    // expects no particular entry lines.
    const Case cases[] = {
        {"whole", whole.size(), {"", "", ""}, ""},
        {"inside the second tune", bodies + body + 100, {"", "cut short: 100 of", "cut short: 0 of"}, "MORCATS.QSX, VESK_1.QSX cut short"},
        {"one byte short", whole.size() - 1, {"", "", fmt::format("cut short: {} of {}", body - 1, body)}, "VESK_1.QSX cut short"},
        {"inside the directory", 512 + 2 + 30, {}, "the directory of 3 entries runs past the end of the file"},
    };
    for (const auto& c : cases) {
        const auto exe = dir / "CUT.EXE";
        write_bytes(exe, std::span(whole).first(c.keep));
        // The first case does extract, so its directory has to go before the check for its absence
        // can mean anything in the later ones.
        fs::remove_all(dir / "out");
        const ToolRun r = run_tool("pack", {"--list", exe.string(), "--extract", (dir / "out").string()});
        EXPECT_EQ(r.exit_code, c.error.empty() ? 0 : 1) << c.what << r.err;
        if (c.error.empty()) EXPECT_EQ(r.err, "") << c.what;
        else EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
        for (size_t i = 0; i < c.cut.size(); ++i) {
            const size_t line = r.out.find(files[i].name);
            ASSERT_NE(line, std::string::npos) << c.what << r.out;
            // Only the entry's own line is searched, so a note on a neighbouring entry cannot
            // satisfy or spoil the check.
            const std::string text = r.out.substr(line, r.out.find('\n', line) - line);
            if (c.cut[i].empty()) EXPECT_EQ(text.find("cut short"), std::string::npos) << c.what << ": " << text;
            else EXPECT_NE(text.find(c.cut[i]), std::string::npos) << c.what << ": " << text;
        }
        // Extraction is all or nothing: even the first tune, whole in every cut below the
        // directory, is not written when another is short.
        EXPECT_EQ(fs::exists(dir / "out"), c.error.empty()) << c.what;
    }
}

// Packing warns of each of the program's six names the archive lacks, and
// still packs.
TEST(Pack, WarnsOfEveryTuneTheProgramOpensThatTheArchiveLacks) {
    TempDir dir;
    write_bytes(dir / "prog.exe", mz_program(1024));
    std::vector<std::string> args{"--exe", (dir / "prog.exe").string(), "--out", (dir / "OUT.EXE").string()};
    // Two of the six names and one the program does not open. That leaves four warnings, and the
    // line count below shows that OTHER.QSX draws none of its own.
    for (const char* name : {"MORCATS.QSX", "VESK_2.QSX", "OTHER.QSX"}) {
        write_bytes(dir / name, good_tune(name));
        args.push_back((dir / name).string());
    }
    const ToolRun r = run_tool("pack", args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* lacking : {"MORBRAIN.QSX, which the program opens for F2", "MORRATTE.QSX, which the program opens for F3",
                                "VESK_1.QSX, which the program opens for F4", "VESK_3.QSX, which the program opens for F6"})
        EXPECT_NE(r.err.find(std::string("warning: the archive holds no ") + lacking), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
    EXPECT_TRUE(fs::exists(dir / "OUT.EXE"));
}

}  // namespace
