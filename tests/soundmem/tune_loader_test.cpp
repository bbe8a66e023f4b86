/*
 * Loads tune files from a temporary DOS drive with load_tune and checks the image in memory, the
 * arena's tune_end, the DOS calls made on the way and what the user is told on failure. A load
 * first goes through the memory manager check, then takes a buffer from DOS, opens the file and
 * copies it in chunks to arena_base; the file and buffer are given back before the image is
 * judged. Most tests share a fixture whose program block is already shrunk, because the buffer
 * comes from the memory this frees.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/sound_system.h"
#include "platform/console_capture.h"
#include "soundmem/tune_loader.h"
#include "support/dos_log.h"
#include "support/program_exit.h"
#include "support/temp_dir.h"

using namespace melovra;
using melovra::platform::Registers;
using melovra::test_support::DosLog;
using melovra::test_support::exit_code_of;
using melovra::test_support::TempDir;

namespace {

// Bytes that show any misplaced, lost or repeated byte, with a playable
// channel count where the image will have tune offset 0x820.
std::vector<uint8_t> file_bytes(uint32_t size, uint32_t start_offset = 0, uint16_t channels = 4) {
    // The size is part of the seed, so files of different sizes differ in content and a leftover
    // of an earlier load cannot pass for the new one.
    std::vector<uint8_t> b(size);
    uint32_t x = 0x9E3779B9u ^ size;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        v = static_cast<uint8_t>(x >> 24);
    }
    // The image begins at start_offset in the file, so the count has to lie that much further in.
    // A file too short for both bytes of the count goes without it.
    const uint32_t at = start_offset + 0x820;
    if (at + 2 <= size) {
        b[at] = static_cast<uint8_t>(channels);
        b[at + 1] = static_cast<uint8_t>(channels >> 8);
    }
    return b;
}

// The machine and its drive, with the program still owning its initial memory block. The order of
// the members matters: the drive must exist before the machine is configured with its path, and
// the sound system is built on the machine.
class LoaderMachine : public ::testing::Test {
protected:
    LoaderMachine() : m(platform::MachineConfig{.drive = drive.path()}) {
        m.set_host(&console);
    }
    void shrink_program_block(uint16_t paragraphs = 0x1000) {
        // Index 0 is the result of a resize that worked. The assertion sits in a void function of
        // its own because gtest's fatal assertions cannot be used in a constructor.
        ASSERT_EQ(m.dos.memory().resize(m.dos.psp_segment(), paragraphs).index(), 0u);
    }
    // Loads and returns the exit code the load ended the program with, if any.
    std::optional<int> load(const std::string& name, uint32_t start_offset = 0) {
        return exit_code_of([&] { load_tune(sound.machine, sound.arena, name, start_offset); });
    }
    std::vector<uint8_t> image(uint32_t n) const {
        std::vector<uint8_t> b(n);
        m.memory.read_block(arena_base, b);
        return b;
    }
    // Compares with free_before, so it is of use only in a fixture that has recorded that value;
    // here it is still 0.
    void expect_nothing_held() {
        EXPECT_EQ(m.dos.files().open_count(), 0u);
        EXPECT_EQ(m.dos.memory().largest_free(), free_before);
    }

    TempDir drive;
    platform::ConsoleCapture console;
    platform::Machine m;
    SoundSystem sound{m};
    uint16_t free_before = 0;
};

// As the program runs: its own block shrunk at start, the rest free.
struct TuneLoader : LoaderMachine {
    TuneLoader() {
        shrink_program_block();
        // Measured after the shrink and before the first load, so it is the amount each load has
        // to leave behind.
        free_before = m.dos.memory().largest_free();
    }
};

// A read shorter than 64,000 bytes ends the copy. A file of exactly 64,000 therefore needs a
// second read that returns 0, while 63,999 is done after one.
TEST_F(TuneLoader, FilesArriveByteForByteAcrossTheChunkBoundaries) {
    struct Case { uint32_t size; std::vector<uint16_t> reads; };
    const Case cases[] = {
        {63999, {63999}},
        {64000, {64000, 0}},
        {64001, {64000, 1}},
        {128000, {64000, 64000, 0}},
        {200000, {64000, 64000, 64000, 8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Reaches 100h bytes past the image, so that a copy running over its end shows up.
        m.memory.fill(arena_base, c.size + 0x100, 0xEE);
        const auto bytes = file_bytes(c.size);
        drive.write("TUNE.QSX", bytes);
        DosLog dos(m);
        ASSERT_EQ(load("TUNE.QSX"), std::nullopt) << console.text;
        EXPECT_EQ(sound.arena.tune_end, c.size);
        EXPECT_EQ(image(c.size), bytes);
        EXPECT_EQ(m.memory.read8(arena_base + c.size), 0xEE);  // not a byte more

        std::vector<uint16_t> reads;
        uint32_t position = 0;
        for (const auto& call : dos.calls) {
            if (call.ah() == 0x42) {
                EXPECT_EQ(call.in.al(), 0);  // from the start
                // Seeks are absolute, with CX as the high word of the offset. After two full
                // chunks the position is 128,000, or 1F400h: CX = 1 and DX = F400h.
                EXPECT_EQ((uint32_t{call.in.cx} << 16) | call.in.dx, position);
            }
            if (call.ah() == 0x3F) {
                EXPECT_EQ(call.in.cx, load_chunk_size);
                EXPECT_EQ(call.in.dx, load_chunk_offset);
                reads.push_back(call.out.ax);
                // Advances by what DOS returned, not by what was asked for, so a seek after a
                // short read would be checked against the true position.
                position += call.out.ax;
            }
        }
        EXPECT_EQ(reads, c.reads);
        // The memory-manager probe, the buffer, the file in mode 2, then back.
        const auto f = dos.functions();
        // Guards the fixed indexes and iterator ranges below.
        ASSERT_GE(f.size(), 5u);
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 3), (std::vector<uint8_t>{0x3D, 0x48, 0x3D}));
        EXPECT_EQ(dos.calls[1].in.bx, load_buffer_paragraphs);
        EXPECT_EQ(dos.calls[2].in.al(), 2);
        EXPECT_EQ(std::vector<uint8_t>(f.end() - 2, f.end()), (std::vector<uint8_t>{0x3E, 0x49}));
        expect_nothing_held();
    }
}

// Only the 65,000 bytes from the start offset on are copied, to arena_base itself, yet tune_end
// counts the whole file of 70,000. The regions placed at tune_end therefore leave 5,000 unused
// bytes behind the image.
TEST_F(TuneLoader, AStartOffsetLeavesItsGapAfterTheImage) {
    const uint32_t size = 70000, start = 5000;
    const auto bytes = file_bytes(size, start);
    drive.write("TUNE.QSX", bytes);
    m.memory.fill(arena_base, size + 0x100, 0xEE);
    ASSERT_EQ(load("tune.qsx", start), std::nullopt) << console.text;
    EXPECT_EQ(sound.arena.tune_end, size);
    EXPECT_EQ(image(size - start), std::vector<uint8_t>(bytes.begin() + start, bytes.end()));
    for (uint32_t a = arena_base + size - start; a < arena_base + size + 0x100; ++a) {
        ASSERT_EQ(m.memory.read8(a), 0xEE) << "the gap was written at " << std::hex << a;
    }
}

TEST_F(TuneLoader, ASecondSmallerTuneOverwritesOnlyItsOwnLength) {
    drive.write("BIG.QSX", file_bytes(100000));
    const auto small = file_bytes(3000);
    drive.write("SMALL.QSX", small);
    ASSERT_EQ(load("BIG.QSX"), std::nullopt);
    // Taken before the second load; its first 3,000 bytes are then replaced by hand to get the
    // expected memory.
    const auto big_image = image(100000);
    ASSERT_EQ(load("SMALL.QSX"), std::nullopt);
    EXPECT_EQ(sound.arena.tune_end, 3000u);
    auto expected = big_image;
    std::copy(small.begin(), small.end(), expected.begin());
    EXPECT_EQ(image(100000), expected);
    sound.arena.lay_out(m.memory);
    // Follows the new tune_end, so the records now lie on top of what is left of the big tune.
    EXPECT_EQ(sound.arena.channel_records_address, arena_base + 3000);
}

// The count occupies the bytes at 820h and 821h, so an image needs at least 822h bytes: 821h is
// refused and 822h is accepted. The count is judged as a full word, which is why 0104h is reported
// as 260 and not taken for 4.
TEST_F(TuneLoader, WhatCannotBePlayedIsRefusedWithALineAndCodeOne) {
    struct Case { const char* what; uint32_t size; uint32_t start; uint16_t channels; const char* message; };
    const Case cases[] = {
        {"an empty file", 0, 0, 4, "The tune file TUNE.QSX is too short to be a tune.\r\n"},
        {"an empty tail after the start offset", 5000, 5000, 4, "The tune file TUNE.QSX is too short to be a tune.\r\n"},
        {"no room for the channel count", 0x821, 0, 4, "The tune file TUNE.QSX is too short to be a tune.\r\n"},
        {"0 channels", 0x1000, 0, 0, "The tune file TUNE.QSX has 0 channels; a tune has 1 to 32.\r\n"},
        {"33 channels", 0x1000, 0, 33, "The tune file TUNE.QSX has 33 channels; a tune has 1 to 32.\r\n"},
        {"a count whose low byte looks fine", 0x1000, 0, 0x0104, "The tune file TUNE.QSX has 260 channels; a tune has 1 to 32.\r\n"},
        {"1 channel", 0x1000, 0, 1, ""},
        {"32 channels", 0x1000, 0, 32, ""},
        {"the count just fits", 0x822, 0, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console.text.clear();
        drive.write("TUNE.QSX", file_bytes(c.size, c.start, c.channels));
        const auto exit = load("TUNE.QSX", c.start);
        EXPECT_EQ(exit, *c.message ? std::optional<int>(1) : std::nullopt);
        EXPECT_EQ(console.text, c.message);
        EXPECT_EQ(sound.arena.tune_end, c.size);  // the copy itself ran as usual
        expect_nothing_held();
    }
}

// By the time the tune file is opened the buffer has already been taken, so even a failed open has
// something to give back.
TEST_F(TuneLoader, FailedFileCallsEndTheProgramNamingTheFile) {
    drive.write("TUNE.QSX", file_bytes(100000));
    struct Case { const char* what; const char* name; uint8_t failing; uint16_t fake_count; const char* message; };
    const Case cases[] = {
        {"no such file", "NOSUCH.QSX", 0, 0, "Cannot open the tune file NOSUCH.QSX.\r\n"},
        {"a name no file can have", "../TUNE.QSX", 0, 0, "Cannot open the tune file ../TUNE.QSX.\r\n"},
        {"the seek fails", "TUNE.QSX", 0x42, 0, "Cannot seek in the tune file TUNE.QSX.\r\n"},
        {"the read fails", "TUNE.QSX", 0x3F, 0, "Cannot read the tune file TUNE.QSX.\r\n"},
        {"a read claims more than it was asked for", "TUNE.QSX", 0x3F, 64001, "Cannot read the tune file TUNE.QSX.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console.text.clear();
        DosLog dos(m);
        dos.fail = [&](Registers& r) {
            // A case with 0 here matches none of the loader's calls, so DOS itself answers and the
            // bad name alone causes the failure.
            if (r.ah() != c.failing) return false;
            if (c.fake_count) {
                // Carry is clear, so the call looks like a success; the loader has to compare the
                // count with the 64,000 it asked for.
                r.ax = c.fake_count;
                r.carry = false;
            } else {
                r.fail(platform::dos_error::access_denied);
            }
            // Tells the log that the registers already hold the answer.
            return true;
        };
        EXPECT_EQ(load(c.name), 1);
        EXPECT_EQ(console.text, c.message);
        EXPECT_EQ(dos.functions().back(), 0x4C);
        expect_nothing_held();
    }
}

TEST_F(TuneLoader, ATuneThatWouldNotFitInMemoryIsRefused) {
    // A sparse file reaching the limit, with a playable header just before it.
    const uint32_t start = max_tune_end - 0x1000;
    // Written directly to the host directory behind the drive, so that the file can be large
    // without its bytes being built in memory.
    const auto path = drive.path() / "HUGE.QSX";
    auto make = [&](uint32_t size) {
        std::filesystem::remove(path);
        { std::ofstream touch(path, std::ios::binary); }
        // Resizing needs a file that exists, hence the empty one made just before. The stream
        // below is opened for reading as well as writing, since output alone would cut the file
        // back to nothing.
        std::filesystem::resize_file(path, size);
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        // Built without a start offset because it is written at the offset itself; its channel
        // count then lands at 820h of the image.
        const auto header = file_bytes(0x1000);
        f.seekp(start);
        f.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    };
    make(max_tune_end);
    ASSERT_EQ(load("HUGE.QSX", start), std::nullopt) << console.text;
    EXPECT_EQ(sound.arena.tune_end, max_tune_end);
    // Replaces the 4 channels read from the file.
    sound.arena.channel_count = max_channels;  // the widest layout still fits
    sound.arena.place_channel_records(m.memory);
    sound.arena.place_tables();
    EXPECT_EQ(sound.arena.arena_end(), platform::Memory::size);

    // The limit applies to the end of the tune counted from the start of the file. An offset of
    // FFFFFF00h plus a full chunk of 64,000 would wrap to 63,744 in 32 bits and look small enough,
    // so the check has to hold without relying on that sum.
    struct Case { const char* what; uint32_t size; uint32_t start; };
    for (const Case c : {Case{"one byte more", max_tune_end + 1, start}, Case{"a start offset past the limit", 100, max_tune_end + 1},
                         Case{"a start offset near 4 GiB", 100000, 0xFFFFFF00u}}) {
        SCOPED_TRACE(c.what);
        make(c.size);
        console.text.clear();
        EXPECT_EQ(load("HUGE.QSX", c.start), 1);
        EXPECT_EQ(console.text, "The tune file HUGE.QSX is too large to load.\r\n");
        expect_nothing_held();
    }
}

// The program still holds all of conventional memory.
using TuneLoaderWithoutMemory = LoaderMachine;

// The program's block is not shrunk here, so DOS has no room for the buffer. Only the file count
// is checked, as this fixture records no free memory to compare with.
TEST_F(TuneLoaderWithoutMemory, NoMemoryForTheLoadBufferIsALineAndCodeOne) {
    drive.write("TUNE.QSX", file_bytes(1000));
    const auto exit = load("TUNE.QSX");
    EXPECT_EQ(exit, 1);
    EXPECT_EQ(console.text, "Not enough memory to load the tune.\r\n");
    EXPECT_EQ(m.dos.files().open_count(), 0u);
}

TEST(TuneLoaderMemory, TheBufferNeedsItsFull4020Paragraphs) {
    // With the program's block at 100h paragraphs, the free block starts at
    // 0901h: 99 KiB leave 4,031 paragraphs, 98 KiB only 3,967.
    TempDir drive;
    drive.write("TUNE.QSX", file_bytes(5000));
    // A KiB is 64 paragraphs, so these are the two nearest sizes around the 4,020 needed: one has
    // 11 paragraphs to spare, the other is 53 short.
    for (const auto& [kb, fits] : {std::pair{99u, true}, std::pair{98u, false}}) {
        SCOPED_TRACE(kb);
        platform::Machine m(platform::MachineConfig{.drive = drive.path(), .conventional_kb = kb});
        m.dos.memory().resize(m.dos.psp_segment(), 0x100);
        SoundSystem sound{m};
        EXPECT_EQ(exit_code_of([&] { load_tune(sound.machine, sound.arena, "TUNE.QSX", 0); }), fits ? std::nullopt : std::optional<int>(1));
    }
}

TEST(TuneLoaderMemory, UnderAMemoryManagerTheBoxEndsItBeforeAnythingIsTaken) {
    TempDir drive;
    drive.write("TUNE.QSX", file_bytes(5000));
    platform::Machine m(platform::MachineConfig{.drive = drive.path(), .emm = true});
    // Leaves ample room for the buffer, so exit code 1 cannot come from a lack of memory.
    m.dos.memory().resize(m.dos.psp_segment(), 0x100);
    platform::ConsoleCapture console;
    m.set_host(&console);
    SoundSystem sound{m};
    DosLog dos(m);
    EXPECT_EQ(exit_code_of([&] { load_tune(sound.machine, sound.arena, "TUNE.QSX", 0); }), 1);
    // There is no 48h among the calls, so the check came before the buffer was allocated.
    EXPECT_EQ(dos.functions(), (std::vector<uint8_t>{0x3D, 0x44, 0x09, 0x4C}));
    EXPECT_NE(console.text.find("Orvexa Memory Management System"), std::string::npos);
}

TEST_F(TuneLoader, ANameInTheProgramsOwnMemoryIsOpenedWhereItLies) {
    drive.write("TUNE.QSX", file_bytes(3000));
    // Offset 200h is past the 256 bytes of the PSP and inside the program's own block.
    const uint32_t at = platform::linear(m.dos.psp_segment(), 0x200);
    const std::string name = "TUNE.QSX";
    // Runs one step past the last letter to write the zero that ends a DOS file name.
    for (size_t i = 0; i <= name.size(); ++i) m.memory.write8(at + static_cast<uint32_t>(i), i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    DosLog dos(m);
    load_tune(sound.machine, sound.arena, platform::FarPtr{m.dos.psp_segment(), 0x200}, 0);
    EXPECT_EQ(sound.arena.tune_end, 3000u);
    // Call 0 is the memory manager probe and call 1 the buffer, so call 2 opens the tune. DS:DX
    // equal to the pointer passed in shows that the name was not copied elsewhere first.
    EXPECT_EQ(dos.calls[2].in.ds, m.dos.psp_segment());
    EXPECT_EQ(dos.calls[2].in.dx, 0x200);
}

}  // namespace
