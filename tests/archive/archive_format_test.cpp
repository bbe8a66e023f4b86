/*
 * Checks where an archive appended to an executable begins, and how its directory is encoded,
 * built and read back. The start tests feed size fields, real ELF files and images assembled by
 * elf_file to the start finders. The directory tests mostly append an archive to an mz_program,
 * whose size fields then lead read_archive to it. Stored offsets count from the archive's first
 * byte: a 2-byte entry count, 21-byte entries, then the bodies. Random data comes from fixed
 * seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <optional>

#include "archive/archive_format.h"
#include "archive_fixture.h"

using namespace melovra;
using namespace melovra::archive_test;

namespace {

TEST(ArchiveStart, MzRuleFromTheTwoSizeFields) {
    struct Case {
        uint16_t last_page_bytes, page_count;
        std::optional<uint32_t> start;
    };
    // The start is (pages - 1) x 512 plus the last page's bytes, or pages x 512 when that field is
    // 0. The first case gives 528 x 512 + 411 = 270,747, which is 0x4219B.
    const Case cases[] = {
        {0x19B, 0x211, 0x4219B},  // the delivered program
        {0, 4, 2048},             // last page full
        {1, 1, 1},
        {511, 2, 1023},
        {0, 0, 0},
        {5, 0, std::nullopt},     // a partly used last page of no pages
    };
    for (const auto& c : cases)
        EXPECT_EQ(mz_archive_start(c.last_page_bytes, c.page_count), c.start) << c.last_page_bytes << "/" << c.page_count;

    // Read from a file: the header-size field and relocations play no part.
    auto program = mz_program(1234);
    // The size fields hold 3 pages with 210 bytes in the last, so 2 x 512 + 210 = 1234 stands
    // whatever byte 8 says.
    program[8] = 0xFF;
    EXPECT_EQ(find_archive_start(read_from(program)), 1234u);
}

TEST(ArchiveStart, RealElfEndsAtItsFileSize) {
    // A linker writes nothing the header does not account for, so the end
    // it states is the file's length.
    for (const fs::path& path : {fs::path(MELOVRA_TOOL_PATH), fs::read_symlink("/proc/self/exe")}) {
        const auto bytes = read_bytes(path);
        ASSERT_GT(bytes.size(), 64u);
        EXPECT_EQ(find_archive_start(read_from(bytes)), bytes.size()) << path;
        // A file cut short loses tables the header points at.
        const auto cut = std::span(bytes).first(bytes.size() - 1);
        EXPECT_EQ(find_archive_start(read_from(cut)), std::nullopt) << path;
    }
}

// A minimal ELF file built field by field, in either class.
struct ElfRange {
    uint32_t type;
    uint64_t offset, size;
};
struct ElfLayout {
    bool wide;  // ELF64
    // File offset of the program header table. elf_file writes the entries wherever this points,
    // so a table with entries must lie past the file header (52 or 64 bytes) or it would overwrite
    // it.
    uint64_t phoff;
    std::vector<ElfRange> segments;
    uint64_t shoff;
    std::vector<ElfRange> sections;
};

// Writes the low `width` bytes of v, least significant first. A vector that is too short grows
// with zeros to the end of the field; otherwise the bytes are overwritten in place, so this serves
// both to build a file and to damage a finished one.
void put(std::vector<uint8_t>& b, uint64_t at, uint64_t v, int width) {
    if (b.size() < at + width) b.resize(at + width);
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> elf_file(const ElfLayout& s) {
    const int w = s.wide ? 8 : 4;
    const uint16_t ph = s.wide ? 56 : 32, sh = s.wide ? 64 : 40, eh = s.wide ? 64 : 52;
    std::vector<uint8_t> b(eh, 0);
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = s.wide ? 2 : 1, b[5] = 1, b[6] = 1;
    const uint32_t f = s.wide ? 0x20 : 0x1C;  // e_phoff; the fields after it follow in order
    put(b, f, s.phoff, w);
    put(b, f + w, s.shoff, w);
    // The extra 4 steps over the flags word, which stays zero. In ELF64 the header size thus lands
    // at 0x20 + 16 + 4 = 0x34.
    put(b, f + 2 * w + 4, eh, 2);
    put(b, f + 2 * w + 6, ph, 2);
    put(b, f + 2 * w + 8, s.segments.size(), 2);
    put(b, f + 2 * w + 10, sh, 2);
    put(b, f + 2 * w + 12, s.sections.size(), 2);
    for (size_t i = 0; i < s.segments.size(); ++i) {
        const uint64_t at = s.phoff + i * ph;
        put(b, at, s.segments[i].type, 4);
        // ELF64 keeps a segment's flags before its offset, hence 8 instead of 4. The size written
        // next is the one the segment takes in the file, not in memory.
        put(b, at + (s.wide ? 8 : 4), s.segments[i].offset, w);
        put(b, at + (s.wide ? 32 : 16), s.segments[i].size, w);
    }
    for (size_t i = 0; i < s.sections.size(); ++i) {
        const uint64_t at = s.shoff + i * sh;
        put(b, at + 4, s.sections[i].type, 4);
        put(b, at + (s.wide ? 24 : 16), s.sections[i].offset, w);
        put(b, at + (s.wide ? 32 : 20), s.sections[i].size, w);
    }
    return b;
}

TEST(ArchiveStart, ElfRuleTakesTheFurthestEndOfHeaderTablesSegmentsAndSections) {
    constexpr uint32_t load = 1, progbits = 1, nobits = 8;
    struct Case {
        const char* what;
        ElfLayout layout;
        uint32_t start;
    };
    // In the first case the segment ends at 200 and the section at 100 + 150 = 250, so the table's
    // end at 380 wins. The 5000 results lie beyond the bytes actually built: a segment or section
    // end is taken from its header, not from the file's length.
    const Case cases[] = {
        {"32: section table last", {false, 52, {{load, 0, 200}}, 300, {{0, 0, 0}, {progbits, 100, 150}}}, 300 + 2 * 40},
        {"64: section table last", {true, 64, {{load, 0, 200}}, 300, {{0, 0, 0}, {progbits, 100, 150}}}, 300 + 2 * 64},
        {"32: a segment reaches furthest", {false, 52, {{load, 0, 5000}}, 300, {{progbits, 100, 150}}}, 5000},
        {"64: a section reaches furthest", {true, 64, {{load, 0, 200}}, 300, {{progbits, 1000, 4000}}}, 5000},
        {"64: program table last, no sections", {true, 4000, {{load, 0, 200}, {load, 0, 300}}, 0, {}}, 4000 + 2 * 56},
        {"nobits and null entries take no room", {true, 64, {{0, 0, 90000}, {load, 0, 200}}, 300, {{nobits, 100, 90000}}}, 300 + 64},
    };
    for (const auto& c : cases) {
        auto bytes = elf_file(c.layout);
        // The padding also completes the last table entry, since elf_file stops after the last
        // field it writes: byte 40 of a 64-byte section entry.
        bytes.resize(bytes.size() + 77, 0xAA);  // an archive after it plays no part
        EXPECT_EQ(find_archive_start(read_from(bytes)), c.start) << c.what;
    }
}

TEST(ArchiveStart, ElfHeadersThatCannotBeTrustedGiveNoStart) {
    const ElfLayout good{true, 64, {{1, 0, 200}}, 300, {{1, 100, 150}}};
    struct Case {
        const char* what;
        uint64_t at;
        uint64_t value;
        int width;
    };
    // Positions are those of the ELF64 layout in `good`: 0x20 and 0x28 hold the two table offsets,
    // 0x36 the program entry size, 64 + 8 the first segment's offset and 300 + 32 the first
    // section's size.
    const Case cases[] = {
        {"big-endian", 5, 2, 1},
        {"unknown class", 4, 3, 1},
        {"program header entries too small", 0x36, 8, 2},
        {"section table outside the file", 0x28, 1u << 20, 8},
        {"program table at the top of 64 bits", 0x20, ~uint64_t{0} - 10, 8},
        {"segment end overflows 64 bits", 64 + 8, ~uint64_t{0}, 8},
        {"end beyond 4 GiB", 300 + 32, uint64_t{1} << 33, 8},
    };
    for (const auto& c : cases) {
        auto bytes = elf_file(good);
        put(bytes, c.at, c.value, c.width);
        EXPECT_EQ(elf_archive_start(read_from(bytes)), std::nullopt) << c.what;
    }
    // Any header bytes at all: an answer or none, never a read outside.
    const auto base = elf_file(good);
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        auto bytes = base;
        // Only bytes 4 to 63 change, so the ELF signature survives unless the cut below, to any
        // length from 0 to the full file, removes it.
        for (int k = 0; k < 4; ++k) bytes[4 + rng() % 60] = static_cast<uint8_t>(rng());
        bytes.resize(rng() % (bytes.size() + 1));
        (void)find_archive_start(read_from(bytes));
    }
}

TEST(ArchiveDirectory, EntryNameEndsAtItsNulOrAfter13Bytes) {
    std::array<uint8_t, archive_layout::entry_size> bytes{};
    // The explicit length keeps the bytes after the first NUL, which a plain literal would lose.
    std::string_view name("VESK_1.QSX\0A\0", 13);  // leftovers after the NUL mean nothing
    std::copy(name.begin(), name.end(), bytes.begin());
    bytes[13] = 0x5E, bytes[14] = 0x97, bytes[15] = 0x01;  // 104,286
    bytes[17] = 0x80;
    const DirectoryEntry e = decode_entry(bytes);
    EXPECT_EQ(e.name, "VESK_1.QSX");
    EXPECT_EQ(e.size, 104286u);
    EXPECT_EQ(e.offset, 128u);

    // Filling the name field leaves no NUL, so the decoder must stop at 13 bytes and not run on
    // into the size.
    std::fill_n(bytes.begin(), 13, 'N');
    EXPECT_EQ(decode_entry(bytes).name, std::string(13, 'N'));
    const DirectoryEntry round{"MORCATS.QSX", 181938, 158236};
    const DirectoryEntry back = decode_entry(encode_entry(round));
    EXPECT_EQ(back.name, round.name);
    EXPECT_EQ(back.size, round.size);
    EXPECT_EQ(back.offset, round.offset);
}

TEST(ArchiveDirectory, BuiltArchiveStoresBodiesInOrderWithoutGaps) {
    const std::vector<ArchiveFile> files{{"MORBRAIN.QSX", random_bytes(300, 1)}, {"EMPTY.QSX", {}}, {"VESK_3.QSX", random_bytes(5, 2)}};
    const auto program = mz_program(1000);
    const auto exe = concat(program, build_archive(files, 1000));
    const Archive a = read_archive(exe);
    EXPECT_EQ(a.start, 1000u);
    ASSERT_EQ(a.entries.size(), 3u);
    // The first body follows the count and three entries, at 65. The empty file takes no room, so
    // it and the file after it share offset 365.
    uint32_t offset = 2 + 3 * 21;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(a.entries[i].name, files[i].name);
        EXPECT_EQ(a.entries[i].size, files[i].bytes.size());
        EXPECT_EQ(a.entries[i].offset, offset);
        offset += a.entries[i].size;
    }
    // The last body ends at 370, so the executable is 1370 bytes with nothing after it.
    EXPECT_EQ(a.start + offset, exe.size());
}

TEST(ArchiveDirectory, BuildRefusesWhatTheDirectoryCannotHold) {
    const std::vector<std::vector<ArchiveFile>> cases{
        {{"ABCDEFGHI.QSX", {}}},               // 13 bytes leave no room for the NUL
        {{"", {}}},
        {{std::string("A\0B", 3), {}}},
        {{"A.QSX", {}}, {"A.QSX", {}}},        // the second could never be opened
        std::vector<ArchiveFile>(3072, ArchiveFile{"X", {}}),
    };
    for (const auto& files : cases) EXPECT_THROW(build_archive(files, 0), ArchiveError) << files.size();
    // This start leaves 16 bytes below 4 GiB, while the archive needs 2 + 21 + 100 = 123.
    EXPECT_THROW(build_archive(std::vector<ArchiveFile>{{"A", std::vector<uint8_t>(100)}}, 0xFFFFFFF0u), ArchiveError);
}

TEST(ArchiveDirectory, ReadAcceptsBodiesOutOfOrderAndWithGaps) {
    // Readers use only offset and size.
    std::vector<uint8_t> archive{2, 0};
    for (const auto& e : {DirectoryEntry{"B.QSX", 3, 60}, DirectoryEntry{"A.QSX", 4, 50}}) {
        const auto bytes = encode_entry(e);
        archive.insert(archive.end(), bytes.begin(), bytes.end());
    }
    // The directory ends at 44 and the bodies cover 50 to 53 and 60 to 62; the rest is filler that
    // belongs to no entry.
    archive.resize(70, 0xEE);
    const Archive a = read_archive(concat(mz_program(512), archive));
    ASSERT_EQ(a.entries.size(), 2u);
    // Entries keep their directory order and are not sorted by offset.
    EXPECT_EQ(a.entries[0].offset, 60u);
    EXPECT_EQ(a.entries[1].offset, 50u);
}

TEST(ArchiveDirectory, ReadRefusesDirectoriesThatLeaveTheFile) {
    const auto good = concat(mz_program(600), build_archive(std::vector<ArchiveFile>{{"A.QSX", random_bytes(40, 3)}}, 600));
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    // Each call patches a fresh copy of `good`, so a case differs from a readable file in one
    // place only.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        auto f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
        return f;
    };
    // `good` has its count at 600, its entry at 602 (size at +13, offset at +17) and 63 archive
    // bytes in all. Three entries would need 65 bytes, and a body of 41 would end at 23 + 41 = 64,
    // one too far.
    const Case cases[] = {
        {"no archive after the program", mz_program(600)},
        {"count cut in half", std::vector<uint8_t>(good.begin(), good.begin() + 601)},
        {"header claims more than the file", with(2, {0, 0, 0xFF, 0})},
        {"3,072 entries", with(600, {0x00, 0x0C})},
        {"directory past the end", with(600, {3, 0})},
        {"body past the end", with(602 + 13, {41, 0, 0, 0})},
        {"offset past 4 GiB", with(602 + 17, {0xF0, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& c : cases) EXPECT_THROW(read_archive(c.file), ArchiveError) << c.what;
}

}  // namespace
