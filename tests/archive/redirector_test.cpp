/*
 * Runs the redirector on a simulated machine and checks what a DOS program sees through it. Each
 * test builds a Rig, whose scratch drive holds an executable with an archive behind it, normally
 * shrinks the program's memory block, installs the hook on interrupt 21h and then makes DOS calls.
 * Opens of archived names are answered from the executable's own handle through a single slot that
 * holds the current file and position, while other calls go on to the previous handler. Tests that
 * end the program then check that the vector, the handles and the memory are given back.
 */
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "archive/redirector.h"
#include "archive_fixture.h"

using namespace melovra;
using namespace melovra::archive_test;

namespace {

// Length of the program in front of the archive, and so the archive's start. build_archive() must
// be given the same value that mz_program() was built with.
constexpr uint32_t image_size = 3000;
constexpr std::string_view exe_name = "MELOVRA!.EXE";

// Collects what the machine prints, so that tests can compare the fatal message exactly.
struct Console : platform::HostPort {
    std::string text;
    void console_output(std::string_view utf8) override { text += utf8; }
};

// A drive holding MELOVRA!.EXE (an MZ program with the archive appended) and
// whatever disk files a test adds; a machine on it with the program's block
// shrunk as the shell does.
struct Rig {
    explicit Rig(std::vector<uint8_t> archive, uint32_t conventional_kb = 640) {
        write_bytes(dir / exe_name, concat(mz_program(image_size), archive));
        machine = std::make_unique<Machine>(platform::MachineConfig{.drive = dir.path(), .conventional_kb = conventional_kb, .emm = false, .card = std::nullopt});
        machine->set_host(&console);
        program = std::make_unique<Program>(*machine);
        redirector = std::make_unique<Redirector>(*machine);
        // Read before any install, so this is DOS's own entry. Tests use it both to call DOS
        // around the hook and to check that the vector was restored.
        dos_entry = machine->vector(0x21);
    }
    explicit Rig(const std::vector<ArchiveFile>& files) : Rig(build_archive(files, image_size)) {}

    // The exit code when installing ended the program, else nothing.
    std::optional<int> install() {
        return exit_code_of([&] { redirector->install_redirector(program->put_name(exe_name)); });
    }
    // Returns void because the ASSERT macros need that of the function they stand in. The console
    // text is added to a failure since the fatal exit writes its message there.
    void install_ok() {
        ASSERT_EQ(install(), std::nullopt) << console.text;
    }
    // After the program ended: DOS is as it was before the install.
    void expect_cleaned_up(const char* what) const {
        EXPECT_EQ(machine->vector(0x21), dos_entry) << what;
        EXPECT_EQ(machine->dos.files().open_count(), 0u) << what;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // redirector and the program go before the machine they refer to, and the machine before its
    // console and its drive.
    TempDir dir;
    Console console;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<Program> program;
    std::unique_ptr<Redirector> redirector;
    FarPtr dos_entry;
};

// Tests pick entries by index, such as 1 for the 1000 bytes of MORCATS.QSX and 2 for the 900 of
// MORRATTE.QSX, so the order must stay. VESK_2.QSX is empty on purpose.
std::vector<ArchiveFile> six_small_files() {
    return {
        {"MORBRAIN.QSX", random_bytes(700, 10)}, {"MORCATS.QSX", random_bytes(1000, 11)},
        {"MORRATTE.QSX", random_bytes(900, 12)}, {"VESK_1.QSX", random_bytes(10, 13)},
        {"VESK_2.QSX", random_bytes(0, 14)},     {"VESK_3.QSX", random_bytes(64000, 15)},
    };
}

TEST(Redirector, InstallsThroughTheDosCallsInOrderAndLeavesThePositionPastTheDirectory) {
    Rig rig(six_small_files());
    rig.program->shrink_block();
    // A tracer in front of DOS sees every call, before and after the hook.
    std::string calls;
    // Notes the function number in AH and passes the call on to the entry saved in the rig. Going
    // through the vector instead would lead back to the tracer.
    auto tracer = rig.machine->install_code([&](Registers& r) {
        calls += fmt::format("{:02X} ", r.ah());
        rig.machine->call(rig.dos_entry, r);
    });
    rig.machine->set_vector(0x21, tracer.address());
    rig.install_ok();
    // Open; the magic at 0, then the MZ fields at 2; the length; vector get
    // and set; count; allocate; directory.
    EXPECT_EQ(calls, "3D 42 3F 42 3F 42 35 25 42 3F 48 3F ");

    const Redirector& r = *rig.redirector;
    EXPECT_EQ(rig.machine->vector(0x21), r.hook.address());
    // The redirector must chain to whatever handler it found, here the tracer, and not to DOS
    // directly.
    EXPECT_EQ(r.previous_dos_handler, tracer.address());
    EXPECT_EQ(r.archive_start, image_size);
    EXPECT_EQ(r.entry_count, 6u);
    EXPECT_EQ(r.directory_size, 126u);
    // Block sizes are in paragraphs of 16 bytes, rounded down: (126 + 1024) / 16 = 71, or 1136
    // bytes. That covers the 32 bytes in front of the directory and its 126.
    EXPECT_EQ(rig.machine->dos.memory().size_of(r.directory_block), (126 + 1024) / 16);
    EXPECT_FALSE(r.slot_in_use);
    // The directory from byte 32 of its block, as in the file.
    const auto entry = build_archive(six_small_files(), image_size);
    std::vector<uint8_t> held(126);
    rig.machine->memory.read_block(platform::linear(r.directory_block, 32), held);
    // The 2 bytes skipped are the count, which is not kept in the block.
    EXPECT_TRUE(std::equal(held.begin(), held.end(), entry.begin() + 2));
    // No archived file is open yet, so a seek on the executable's handle is
    // DOS's own: the position stands just past the directory.
    const Registers here = rig.program->seek(r.exe_handle, 0, 1);
    EXPECT_FALSE(here.carry);
    EXPECT_EQ(here.ax, image_size + 2 + 126);
}

TEST(Redirector, OpenServesExactlyTheArchivedNamesAndForwardsTheRest) {
    const std::vector<ArchiveFile> files = six_small_files();
    auto archive = build_archive(files, image_size);
    // Entry 2 starts at 2 + 2 * 21 = 44, and its name field ends with byte 12. The 12 letters of
    // the name fill the field up to there, so this overwrites its only NUL.
    archive[2 + 2 * 21 + 12] = 'X';  // "MORRATTE.QSX" with no NUL in its 13 bytes
    // The name has 10 letters, so its NUL is byte 10 of the field and the letter comes after it.
    // Matching must stop at the NUL for this entry still to be found.
    archive[2 + 3 * 21 + 11] = 'A';  // "VESK_1.QSX", NUL, a leftover letter, NUL
    Rig rig(archive);
    rig.program->shrink_block();
    const auto disk_bytes = random_bytes(50, 99);
    write_bytes(rig.dir / "MORCATS.QSX", disk_bytes);   // shadowed by the archive
    write_bytes(rig.dir / "MORRATTE.QSX", disk_bytes);  // its entry never matches a 12-character name
    rig.install_ok();
    const uint16_t exe = rig.redirector->exe_handle;

    enum class Opens { archived, disk, not_found };
    struct Case {
        std::string name;
        Opens opens;
        size_t entry = 0;  // for archived
    };
    // A name matches when both sides reach their NUL together or when all 13 bytes of the field
    // are equal. That is why "MORRATTE.QSXXTAIL" finds entry 2: the first 13 letters agree and
    // "TAIL" is never compared. Names that fail go to DOS unchanged, which finds them on the disk
    // or reports an error.
    const Case cases[] = {
        {"MORCATS.QSX", Opens::archived, 1},
        {"morcats.qsx", Opens::disk},        // no case folding: DOS opens the disk file
        {"C:MORCATS.QSX", Opens::not_found}, // no drive removed
        {"SUB\\MORCATS.QSX", Opens::not_found},
        {"\\MORCATS.QSX", Opens::not_found},
        {"MORCATS", Opens::not_found},       // a prefix of an entry
        {"MORCATS.QSXY", Opens::not_found},  // an entry is a prefix of it
        {"VESK_1.QSX", Opens::archived, 3},
        {"MORRATTE.QSX", Opens::disk},       // its NUL meets the entry's 'X'
        {"MORRATTE.QSXXTAIL", Opens::archived, 2},  // 13 equal pairs
        {"VESK_3.QSX", Opens::archived, 5},
        {"", Opens::not_found},
    };
    for (const auto& c : cases) {
        const Registers r = rig.program->open(c.name);
        switch (c.opens) {
        case Opens::archived: {
            ASSERT_FALSE(r.carry) << c.name;
            // An archived file has no handle of its own. The program gets the executable's, which
            // is also how the test tells an archived file from one that DOS opened.
            EXPECT_EQ(r.ax, exe) << c.name;
            const auto& body = files[c.entry].bytes;
            // The read asks for 64 bytes, but VESK_1.QSX has only 10, so the expected part is
            // limited to the body.
            const size_t n = std::min<size_t>(body.size(), 64);
            EXPECT_EQ(rig.program->read_bytes(r.ax, 64), std::vector<uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n))) << c.name;
            break;
        }
        case Opens::disk:
            ASSERT_FALSE(r.carry) << c.name;
            EXPECT_NE(r.ax, exe) << c.name;
            EXPECT_EQ(rig.program->read_bytes(r.ax, 64), disk_bytes) << c.name;
            // Closes the handle that DOS gave out, so that the count at the end can show that
            // archived opens used none.
            EXPECT_FALSE(rig.program->close(r.ax).carry);
            break;
        case Opens::not_found:
            EXPECT_TRUE(r.carry) << c.name;
            EXPECT_EQ(r.ax, platform::dos_error::file_not_found) << c.name;
            break;
        }
    }
    EXPECT_EQ(rig.machine->dos.files().open_count(), 1u);  // only the executable
}

TEST(Redirector, EmptyDirectoryForwardsEveryOpen) {
    Rig rig(std::vector<ArchiveFile>{});
    rig.program->shrink_block();
    // The file on disk lets the forwarded open succeed. Its handle differs from the executable's,
    // so DOS served it and not the empty directory.
    write_bytes(rig.dir / "MORCATS.QSX", random_bytes(5, 1));
    rig.install_ok();
    const Registers r = rig.program->open("MORCATS.QSX");
    ASSERT_FALSE(r.carry);
    EXPECT_NE(r.ax, rig.redirector->exe_handle);
}

TEST(Redirector, SeekAndReadStayWithinTheArchivedFile) {
    const auto files = six_small_files();
    const auto& body = files[1].bytes;  // MORCATS.QSX, 1,000 bytes
    Rig rig(files);
    rig.program->shrink_block();
    rig.install_ok();
    const uint16_t h = rig.program->open("MORCATS.QSX").ax;

    struct Case {
        uint32_t seek;
        uint8_t method;
        uint16_t count;
        size_t from, bytes;  // what the read delivers
    };
    // Positions count within the tune and are held at its length: a seek to 5000 in 1000 bytes
    // reports 1000, and a read of 100 from 990 gives 10. Methods 1 and 2 count from the start like
    // method 0, so a seek to 10 with method 2 lands on 10 and not near the end.
    const Case cases[] = {
        {0, 0, 10, 0, 10},
        {990, 0, 100, 990, 10},           // clamped at the end
        {1000, 0, 5, 1000, 0},            // at the end: 0 bytes, no error
        {5000, 0, 5, 1000, 0},            // past the end: held at the end
        {0xFFFFFFFF, 0, 5, 1000, 0},
        {10, 2, 20, 10, 20},              // the method is not looked at
        {500, 1, 20, 500, 20},
        {0, 0, 0xFFFF, 0, 1000},
    };
    for (const auto& c : cases) {
        const Registers s = rig.program->seek(h, c.seek, c.method);
        EXPECT_FALSE(s.carry) << c.seek;
        // The new position comes back in DX:AX, as from DOS, but relative to the tune and not to
        // the executable.
        EXPECT_EQ((uint32_t{s.dx} << 16) | s.ax, c.from) << c.seek;
        // Uses the plain read call, since the carry flag and the count in AX are checked as well
        // as the bytes.
        const Registers r = rig.program->read(h, c.count, FarPtr{rig.machine->dos.psp_segment(), Program::buffer_offset});
        EXPECT_FALSE(r.carry) << c.seek;
        ASSERT_EQ(r.ax, c.bytes) << c.seek;
        std::vector<uint8_t> got(r.ax);
        rig.machine->memory.read_block(platform::linear(rig.machine->dos.psp_segment(), Program::buffer_offset), got);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), body.begin() + static_cast<std::ptrdiff_t>(c.from))) << c.seek;
        EXPECT_EQ(rig.redirector->slot_position, c.from + c.bytes) << c.seek;
    }

    // Reads in pieces follow one another, across a close, which closes nothing.
    rig.program->seek(h, 0);
    std::vector<uint8_t> pieces;
    for (int i = 0; i < 3; ++i) {
        const auto piece = rig.program->read_bytes(h, 300);
        EXPECT_EQ(piece.size(), 300u);
        pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    const Registers closed = rig.program->close(h);
    EXPECT_FALSE(closed.carry);
    EXPECT_EQ(closed.ax, 0u);
    // The one open file is the executable. Closing the tune must leave it open, or the reads that
    // follow would have nothing to read from.
    EXPECT_EQ(rig.machine->dos.files().open_count(), 1u);
    const auto last = rig.program->read_bytes(h, 300);
    // Three pieces of 300 have used 900 of the 1000 bytes, so the fourth gets the last 100 and the
    // position has survived the close.
    EXPECT_EQ(last.size(), 100u);
    pieces.insert(pieces.end(), last.begin(), last.end());
    EXPECT_EQ(pieces, body);
    EXPECT_TRUE(rig.program->read_bytes(h, 300).empty());
}

TEST(Redirector, ASecondOpenMovesTheSlot) {
    const auto files = six_small_files();
    Rig rig(files);
    rig.program->shrink_block();
    rig.install_ok();
    const uint16_t first = rig.program->open("MORBRAIN.QSX").ax;
    rig.program->read_bytes(first, 100);
    const uint16_t second = rig.program->open("MORRATTE.QSX").ax;
    EXPECT_EQ(first, second);
    const auto& body = files[2].bytes;
    // The old handle now reads the new tune, and from its start: the 100 bytes read from the first
    // one must not carry over.
    EXPECT_EQ(rig.program->read_bytes(first, 4), std::vector<uint8_t>(body.begin(), body.begin() + 4));
    rig.program->seek(first, 800);
    // 500 bytes are asked for at 800, but MORRATTE.QSX has 900, so 100 come back.
    EXPECT_EQ(rig.program->read_bytes(first, 500), std::vector<uint8_t>(body.begin() + 800, body.end()));
}

TEST(Redirector, ForwardedCallsComeBackAsDosLeftThem) {
    Rig rig(six_small_files());
    rig.program->shrink_block();
    write_bytes(rig.dir / "OTHER.DAT", random_bytes(30, 5));
    rig.install_ok();
    const uint16_t other = rig.program->open("OTHER.DAT").ax;
    Registers cases[6];
    cases[0].ax = 0x3000;  // a service DOS does not offer
    cases[1].ax = 0x3F00, cases[1].bx = 17, cases[1].cx = 4;  // a handle nobody opened
    // CX:DX is 0xFFFFFFF0, or -16, from the end of the 30-byte file, which gives position 14.
    // Counting from the end makes the second run of the case land on the same place as the first.
    cases[2].ax = 0x4202, cases[2].bx = other, cases[2].dx = 0xFFF0, cases[2].cx = 0xFFFF;
    cases[3].ax = 0x4400, cases[3].bx = other;
    cases[4].ax = 0x4800, cases[4].bx = 0xFFFF;  // refused, with the largest block in BX
    cases[5].ax = 0x3E00, cases[5].bx = 19;
    for (Registers& c : cases) {
        // Marker values in registers that the calls are not given for, and a set zero flag, show
        // up any that the hook uses for its own comparisons without restoring.
        c.si = 0x1234, c.di = 0x5678, c.es = 0x9ABC, c.zero = true;
        Registers direct = c, hooked = c;
        // Each case runs twice, first on DOS itself and then through the hook. A case added here
        // must therefore give the same answer when repeated.
        rig.machine->call(rig.dos_entry, direct);
        rig.machine->int21(hooked);
        EXPECT_EQ(std::tie(hooked.ax, hooked.bx, hooked.cx, hooked.dx, hooked.si, hooked.di, hooked.ds, hooked.es, hooked.carry, hooked.zero),
                  std::tie(direct.ax, direct.bx, direct.cx, direct.dx, direct.si, direct.di, direct.ds, direct.es, direct.carry, direct.zero))
            << std::hex << c.ax;
    }
}

TEST(Redirector, EveryExitAfterInstallRestoresTheVectorAndClosesTheExecutable) {
    struct Case {
        const char* what;
        int code;
        std::function<void(Rig&)> end;
    };
    const Case cases[] = {
        {"normal quit", 0, [](Rig& r) { r.program->call(0x4C, 0); }},
        {"any code reaches DOS", 0x7F, [](Rig& r) { r.program->call(0x4C, 0x7F); }},
        {"a fatal box", 2, [](Rig& r) {
             // The exit comes while an archived tune is open and partly read, so the cleanup must
             // work with the slot in use.
             r.program->open("MORCATS.QSX");
             r.program->read_bytes(r.redirector->exe_handle, 10);
             r.program->call(0x4C, 2);
         }},
        {"fatal_error_exit", 255, [](Rig& r) { r.redirector->fatal_error_exit(); }},
    };
    for (const auto& c : cases) {
        Rig rig(six_small_files());
        rig.program->shrink_block();
        rig.install_ok();
        // Both values are noted while the directory block is still allocated. After the exit that
        // block must be free and the largest free block must have grown.
        const uint16_t block = rig.redirector->directory_block;
        const uint16_t largest = rig.machine->dos.memory().largest_free();
        EXPECT_EQ(exit_code_of([&] { c.end(rig); }), c.code) << c.what;
        rig.expect_cleaned_up(c.what);
        EXPECT_FALSE(rig.machine->dos.memory().is_allocated(block)) << c.what;
        EXPECT_GT(rig.machine->dos.memory().largest_free(), largest) << c.what;
    }
    Rig rig(six_small_files());
    rig.program->shrink_block();
    rig.install_ok();
    exit_code_of([&] { rig.redirector->fatal_error_exit(); });
    // Exact equality shows that the message is printed once and that the cleanup adds nothing to
    // it.
    EXPECT_EQ(rig.console.text, "Fatal error occured!");
}

TEST(Redirector, InstallFailuresEndThroughTheFatalExitAndLeaveDosAsItWas) {
    // Builds just the 2-byte count, low byte first, so that a case can claim more entries than
    // follow.
    auto count_only = [](uint16_t count) { return std::vector<uint8_t>{uint8_t(count), uint8_t(count >> 8)}; };
    struct Case {
        const char* what;
        std::function<void(Rig&)> prepare;
    };
    // The cases stop the install at successive steps, from opening the file to reading the
    // directory. For 3072 entries the block size is 3072 * 21 + 1024 = 65536, which becomes 0 in
    // 16 bits.
    const Case cases[] = {
        {"no executable of that name", [](Rig& r) { fs::remove(r.dir / exe_name); }},
        {"header cut short", [](Rig& r) { write_bytes(r.dir / exe_name, {'M', 'Z', 1}); }},
        {"no archive after the program", [](Rig& r) { write_bytes(r.dir / exe_name, mz_program(image_size)); }},
        {"header claims more than the file", [](Rig& r) { write_bytes(r.dir / exe_name, mz_program(image_size + 5000)); fs::resize_file(r.dir / exe_name, image_size); }},
        {"3,072 entries wrap the block size", [&](Rig& r) {
             // A complete directory of that many entries: only the count stops it.
             write_bytes(r.dir / exe_name, concat(concat(mz_program(image_size), count_only(3072)), std::vector<uint8_t>(3072 * 21, 'A')));
         }},
        {"directory cut short", [&](Rig& r) {
             // Ten entries would take 210 bytes, but only 63 follow the count.
             write_bytes(r.dir / exe_name, concat(concat(mz_program(image_size), count_only(10)), std::vector<uint8_t>(3 * 21, 'A')));
         }},
        {"no memory for the directory", [](Rig&) {}},  // the program's block still holds it all
    };
    for (const auto& c : cases) {
        Rig rig(six_small_files());
        // In the memory case the block is left at full size, so DOS has nothing to give when the
        // redirector asks for the directory's block.
        if (std::string_view(c.what) != "no memory for the directory") rig.program->shrink_block();
        c.prepare(rig);
        const uint16_t largest = rig.machine->dos.memory().largest_free();
        EXPECT_EQ(rig.install(), 255) << c.what;
        EXPECT_EQ(rig.console.text, "Fatal error occured!") << c.what;
        rig.expect_cleaned_up(c.what);
        // Equal sizes show that a block allocated before the failure, as when the directory is cut
        // short, was given back.
        EXPECT_EQ(rig.machine->dos.memory().largest_free(), largest) << c.what;
    }
}

TEST(Redirector, LargestDirectoryFitsItsBlock) {
    std::vector<ArchiveFile> files;
    // 3071 is the largest count whose block size still fits 16 bits: 3071 * 21 + 1024 = 65515.
    // Bodies of 0 to 2 bytes keep the file small.
    for (int i = 0; i < 3071; ++i) files.push_back({fmt::format("T{:04}.QSX", i), random_bytes(i % 3, static_cast<uint32_t>(i))});
    Rig rig(files);
    rig.program->shrink_block();
    rig.install_ok();
    const Redirector& r = *rig.redirector;
    EXPECT_EQ(rig.machine->dos.memory().size_of(r.directory_block), 4094u);  // 65,504 bytes for 32 + 64,491
    // The last entry starts at 32 + 3070 * 21 = 64502 in the block, so finding it takes the search
    // through nearly the whole segment.
    EXPECT_EQ(rig.program->load("T3070.QSX").bytes, files[3070].bytes);
    EXPECT_EQ(rig.program->load("T1000.QSX").bytes, files[1000].bytes);
}

TEST(Redirector, EntriesPointingPastTheFileServeOnlyTheBytesThatExist) {
    const auto body = random_bytes(400, 3);
    // Encodes an entry directly, so that its size and offset can disagree with the file.
    auto entry = [](const char* name, uint32_t size, uint32_t offset) {
        const auto e = encode_entry({name, size, offset});
        return std::vector<uint8_t>(e.begin(), e.end());
    };
    std::vector<uint8_t> archive{3, 0};
    const uint32_t first = 2 + 3 * 21;
    // LONG.QSX claims 1000 bytes where 400 exist. The offset of WRAP.QSX plus the archive start of
    // 3000 passes 32 bits and comes out at 2744, inside the program, whose bytes must not be
    // served. The offset of FAR.QSX plus 3000 passes the largest signed 32-bit value.
    for (const auto& e : {entry("LONG.QSX", 1000, first), entry("WRAP.QSX", 500, 0xFFFFFF00u), entry("FAR.QSX", 10, 0x7FFFFFF0u)})
        archive.insert(archive.end(), e.begin(), e.end());
    archive.insert(archive.end(), body.begin(), body.end());
    Rig rig(archive);
    rig.program->shrink_block();
    rig.install_ok();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"LONG.QSX", body}, {"WRAP.QSX", {}}, {"FAR.QSX", {}}};
    for (const auto& c : cases) {
        const auto loaded = rig.program->load(c.name);
        EXPECT_FALSE(loaded.failed) << c.name;
        EXPECT_EQ(loaded.bytes, c.bytes) << c.name;
        // A seek as far as it goes must not open a way past the end of the file: the read after it
        // still gets nothing.
        rig.program->seek(rig.redirector->exe_handle, 0xFFFFFFFF);
        EXPECT_TRUE(rig.program->read_bytes(rig.redirector->exe_handle, 100).empty()) << c.name;
    }
}

TEST(Redirector, LoaderReadsWholeChunksThenAShortOne) {
    const std::vector<ArchiveFile> files{
        {"A.QSX", random_bytes(208096, 1)}, {"B.QSX", random_bytes(128000, 2)}, {"C.QSX", {}}, {"D.QSX", random_bytes(63999, 4)}};
    Rig rig(files);
    rig.program->shrink_block();
    rig.install_ok();
    // A read shorter than 64000 ends the load. The 128000 bytes of B.QSX therefore need a third
    // read that returns 0, and the empty C.QSX takes a single one.
    const std::vector<std::vector<uint16_t>> chunks{{64000, 64000, 64000, 16096}, {64000, 64000, 0}, {0}, {63999}};
    for (size_t i = 0; i < files.size(); ++i) {
        const auto loaded = rig.program->load(files[i].name);
        EXPECT_EQ(loaded.chunks, chunks[i]) << files[i].name;
        EXPECT_EQ(loaded.bytes, files[i].bytes) << files[i].name;
    }
}

}  // namespace
