/*
 * The tests make DOS file calls and check the carry flag, the registers and the bytes delivered to
 * machine memory. The drive is a temporary host directory, one host file or a byte vector in
 * memory. The open helper puts a name into machine memory, and the handle it gets back in AX goes
 * into BX for the reads, seeks, closes and device queries that follow. One walk over a ten-byte
 * file is shared by all three kinds of drive, which holds them to the same answers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/dos_call.h"
#include "support/temp_dir.h"

using namespace melovra::platform;
using melovra::test_support::int21;
using melovra::test_support::place;
using melovra::test_support::TempDir;

namespace {

// DOS takes the name as a zero-terminated string at DS:DX, so the terminator is added here. The
// access mode is the low byte of AX beside function 3Dh: mode 2 gives 3D02h. On return AX is the
// handle when carry is clear and the error code when it is set.
Registers open_file(Machine& m, const std::string& name, uint8_t mode = 0) {
    const FarPtr at = place(m, name + '\0');
    return int21(m, {.ax = static_cast<uint16_t>(0x3D00 | mode), .dx = at.offset, .ds = at.segment});
}

// Opens TUNE.QSX, which holds "0123456789", and walks it to its close.
void seek_read_and_close(Machine& m) {
    const Registers opened = open_file(m, "TUNE.QSX", 2);  // mode 2 is served read-only
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_FALSE(opened.carry);
    const uint16_t h = opened.ax;
    const uint32_t buffer = linear(0x2000, 0);

    // ax/cx/dx in, then: carry, AX (error or count / low position), DX:AX position, bytes read.
    struct Step {
        const char* what;
        uint16_t ax, cx, dx;
        bool carry;
        uint32_t result;
        const char* bytes;  // for reads
    };
    // The steps share one handle and its position, so their order matters: the first four leave it
    // at 4, 8, 10 and 10. The offset of a seek is CX:DX, signed for methods 1 and 2: FFFFh:FFFDh
    // is -3 and gives 10 - 3 = 7, FFFFh:FFFFh from the end gives 10 - 1 = 9, and FFFFh:FFF0h is
    // -16, which would land at -6.
    const Step steps[] = {
        {"read 4", 0x3F00, 4, 0, false, 4, "0123"},
        {"seek from the start", 0x4200, 0, 8, false, 8, nullptr},
        {"read past the end delivers what is there", 0x3F00, 4, 0, false, 2, "89"},
        {"read at the end: 0 bytes, carry clear", 0x3F00, 4, 0, false, 0, ""},
        {"seek back from the current position", 0x4201, 0xFFFF, 0xFFFD, false, 7, nullptr},
        {"seek from the end", 0x4202, 0xFFFF, 0xFFFF, false, 9, nullptr},
        {"read 1", 0x3F00, 1, 0, false, 1, "9"},
        {"method 0 positions are unsigned", 0x4200, 0x8000, 0, false, 0x80000000u, nullptr},
        {"read far past the end", 0x3F00, 4, 0, false, 0, ""},
        {"before the start is refused", 0x4202, 0xFFFF, 0xFFF0, true, dos_error::seek_error, nullptr},
        {"unknown method", 0x4203, 0, 0, true, dos_error::invalid_function, nullptr},
        {"close", 0x3E00, 0, 0, false, 0, nullptr},
        {"read a closed handle", 0x3F00, 4, 0, true, dos_error::invalid_handle, nullptr},
        {"seek a closed handle", 0x4200, 0, 0, true, dos_error::invalid_handle, nullptr},
        {"close it again", 0x3E00, 0, 0, true, dos_error::invalid_handle, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Registers r = int21(m, {.ax = s.ax, .bx = h, .cx = s.cx, .dx = s.dx, .ds = 0x2000});
        EXPECT_EQ(r.carry, s.carry);
        const uint32_t result = (s.ax >> 8) == 0x42 && !r.carry ? (uint32_t{r.dx} << 16 | r.ax) : r.ax;
        if ((s.ax >> 8) != 0x3E || r.carry) {
            EXPECT_EQ(result, s.result);
        }
        if (s.bytes) {
            // AX is also the length of the text, so a wrong count shows up here too.
            std::string got(r.ax, '\0');
            for (uint16_t i = 0; i < r.ax; ++i) got[i] = static_cast<char>(m.memory.read8(buffer + i));
            EXPECT_EQ(got, s.bytes);
        }
    }
}

// The constructor body writes the files after the machine has been built on the directory, so the
// tests rely on names being looked up at the open. The mixed case of the host's file name is what
// puts the matching to the test.
class DosFilesTest : public ::testing::Test {
protected:
    DosFilesTest() {
        drive.write("Tune.qsx", "0123456789");
        drive.write("longfilename.qsx", "long");
        std::filesystem::create_directory(drive.path() / "SUB");
        drive.write("SUB/INNER.QSX", "inner");
    }
    // Declared before the machine, whose initialiser takes its path, and so destroyed after it.
    TempDir drive;
    Machine m{MachineConfig{.drive = drive.path()}};
};

TEST_F(DosFilesTest, NamesAreEightDotThreeMatchedWithoutCaseAndNeverLeaveTheDrive) {
    struct Case { const char* name; bool found; };
    // Several refused names do lead to a real host file: the long one has twelve letters before
    // the dot where eight are allowed, and SUB/INNER.QSX exists but is reached only through a
    // path.
    const Case cases[] = {
        {"TUNE.QSX", true}, {"tune.qsx", true}, {"TuNe.QsX", true},
        {"NOSUCH.QSX", false}, {"LONGFILENAME.QSX", false}, {"longfilename.qsx", false},
        {"TUNE.QSXX", false}, {"TUNE.", false}, {"", false}, {".", false}, {"..", false},
        {"../TUNE.QSX", false}, {"..\\TUNE.QSX", false}, {"SUB/INNER.QSX", false}, {"SUB\\INNER.QSX", false},
        {"/etc/passwd", false}, {"\\TUNE.QSX", false}, {"C:TUNE.QSX", false}, {"C:\\TUNE.QSX", false},
        {"SUB", false},  // a directory is not a file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Registers r = open_file(m, c.name);
        EXPECT_EQ(r.carry, !c.found);
        if (c.found) {
            // Closing at once means the count after the loop is zero only if the refused names
            // left no handle behind either.
            EXPECT_FALSE(int21(m, {.ax = 0x3E00, .bx = r.ax}).carry);
        } else {
            EXPECT_EQ(r.ax, dos_error::file_not_found);
        }
    }
    EXPECT_EQ(m.dos.files().open_count(), 0u);
}

TEST_F(DosFilesTest, SeekReadAndCloseAsDosGivesThem) { seek_read_and_close(m); }

// A DOS process has 20 handles by default and the five standard devices hold the first of them,
// which leaves 15. None is closed here, so the sixteenth open must fail.
TEST_F(DosFilesTest, HandlesRunOutAfterFifteenFiles) {
    for (int i = 0; i < 15; ++i) ASSERT_FALSE(open_file(m, "TUNE.QSX").carry) << i;
    const Registers r = open_file(m, "TUNE.QSX");
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, dos_error::too_many_open_files);
}

// The length stays at ten bytes, so a size remembered from the open still holds and the first byte
// alone tells when the data was read.
TEST_F(DosFilesTest, BytesAreReadWhenAskedForNotWhenOpened) {
    const Registers opened = open_file(m, "TUNE.QSX");
    drive.write("Tune.qsx", "ABCDEFGHIJ");  // same size, new bytes
    const Registers r = int21(m, {.ax = 0x3F00, .bx = opened.ax, .cx = 3, .ds = 0x2000});
    EXPECT_EQ(r.ax, 3);
    EXPECT_EQ(m.memory.read8(linear(0x2000, 0)), 'A');
}

TEST(DosDevices, DeviceInformationTellsTheEmmDeviceFromAFile) {
    TempDir drive;
    drive.write("EMMXXXX0", "a plain file");
    drive.write("TUNE.QSX", "x");
    struct Case { const char* what; bool emm; const char* name; bool carry; bool device; };
    const Case cases[] = {
        {"memory manager installed", true, "EMMXXXX0", false, true},
        {"memory manager installed, any case", true, "emmxxxx0", false, true},
        {"a plain file of that name", false, "EMMXXXX0", false, false},
        {"an ordinary file", true, "TUNE.QSX", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager is part of the configuration, so each case builds its own machine. The drive
        // holds a real EMMXXXX0 in all of them, which the device has to hide when installed.
        Machine m(MachineConfig{.drive = drive.path(), .emm = c.emm});
        const Registers opened = open_file(m, c.name);
        ASSERT_FALSE(opened.carry);
        const Registers info = int21(m, {.ax = 0x4400, .bx = opened.ax});
        EXPECT_EQ(info.carry, c.carry);
        // Bit 7 of the device information word marks a character device; for a file it is clear.
        EXPECT_EQ((info.dx & 0x80) != 0, c.device);
        if (!c.device) {
            EXPECT_EQ(info.dx, DosFiles::info_unwritten_file_on_c);
        }
    }
    Machine m(MachineConfig{.drive = drive.path()});
    const Registers bad = int21(m, {.ax = 0x4400, .bx = 9});
    EXPECT_TRUE(bad.carry);
    EXPECT_EQ(bad.ax, dos_error::invalid_handle);
    TempDir empty;
    Machine without(MachineConfig{.drive = empty.path()});
    EXPECT_TRUE(open_file(without, "EMMXXXX0").carry);
}

// A drive of one file, from the host or made in memory: its one name in any
// case, nothing else (not even the host file's own name), and the same reads,
// seeks and device information as a directory's file.
TEST(SingleFileDrive, ServesOneNameAndReadsAsADirectorysFile) {
    TempDir dir;
    const auto host_file = dir.write("host-name.qsx", "0123456789");
    dir.write("OTHER.QSX", "other");
    const std::string text = "0123456789";
    // Both kinds carry the same ten bytes under the same name, so one table of names and one walk
    // serve for both.
    const SingleFile kinds[] = {
        {"Tune.Qsx", host_file},
        {"Tune.Qsx", std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end())},
    };
    struct Case { const char* name; bool found; };
    const Case cases[] = {
        {"TUNE.QSX", true}, {"tune.qsx", true}, {"TuNe.QsX", true},
        {"OTHER.QSX", false}, {"host-name.qsx", false}, {"HOST-NAM.QSX", false}, {"TUNE.QS", false},
        {"TUNE.QSXX", false}, {"C:TUNE.QSX", false}, {"..\\TUNE.QSX", false}, {"EMMXXXX0", false},
    };
    for (const SingleFile& kind : kinds) {
        SCOPED_TRACE(kind.content.index() == 0 ? "host file" : "bytes in memory");
        Machine m(MachineConfig{.drive = kind});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Registers r = open_file(m, c.name);
            EXPECT_EQ(r.carry, !c.found);
            if (!c.found) {
                EXPECT_EQ(r.ax, dos_error::file_not_found);
                continue;
            }
            const Registers info = int21(m, {.ax = 0x4400, .bx = r.ax});
            EXPECT_FALSE(info.carry);
            EXPECT_EQ(info.dx, DosFiles::info_unwritten_file_on_c);
            EXPECT_FALSE(int21(m, {.ax = 0x3E00, .bx = r.ax}).carry);
        }
        EXPECT_EQ(m.dos.files().open_count(), 0u);
        seek_read_and_close(m);
        // The table above had this name refused; with the manager installed it opens, although the
        // drive itself serves a single other name.
        Machine with_emm(MachineConfig{.drive = kind, .emm = true});
        EXPECT_FALSE(open_file(with_emm, "EMMXXXX0").carry);
    }
}

// A host file that is not there (any more) or is no regular file is not
// found, as it would not be in a directory.
TEST(SingleFileDrive, AHostFileThatCannotBeOpenedIsNotFound) {
    TempDir dir;
    std::filesystem::create_directory(dir / "SUB");
    std::filesystem::create_symlink(dir / "gone.qsx", dir / "dangling.qsx");
    const auto removed = dir.write("removed.qsx", "x");
    struct Case { const char* what; std::filesystem::path file; };
    const Case cases[] = {
        {"no such file", dir / "nosuch.qsx"},
        {"a directory", dir / "SUB"},
        {"a link to nothing", dir / "dangling.qsx"},
        {"removed after the machine was made", removed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m(MachineConfig{.drive = SingleFile{"TUNE.QSX", c.file}});
        // The machine already exists at this point, so the loss of the file has to be noticed at
        // the open.
        if (c.file == removed) std::filesystem::remove(removed);
        const Registers r = open_file(m, "TUNE.QSX");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, dos_error::file_not_found);
        EXPECT_EQ(m.dos.files().open_count(), 0u);
    }
}

}  // namespace
