/*
 * Works out where an executable's own bytes end, which is where the appended archive begins, and
 * reads or builds that archive: a count, a directory of fixed-size entries, then the files'
 * contents. Numbers are little-endian, and entry offsets count from the archive's start rather
 * than the file's. Reading goes from find_archive_start through read_directory to a check of every
 * entry's extent in read_archive. checked_archive_start finds the same boundary but demands a
 * signature and, for MZ, a consistent header; build_archive produces only the archive's bytes and
 * needs the start just for its size limit.
 */
#include "archive/archive_format.h"

#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <set>

namespace melovra {

namespace {

using namespace archive_layout;

constexpr std::array<uint8_t, 4> elf_magic{0x7F, 'E', 'L', 'F'};
constexpr uint32_t elf_ident_size = 16;
constexpr uint32_t elf_class = 4;  // e_ident[EI_CLASS]: 1 = 32-bit, 2 = 64-bit
constexpr uint32_t elf_data = 5;   // e_ident[EI_DATA]: 1 = little-endian
constexpr uint32_t pt_null = 0;    // unused program-header entry
constexpr uint32_t sht_null = 0;   // unused section header (entry 0)
constexpr uint32_t sht_nobits = 8; // section that takes no room in the file (.bss)

// Does no bounds check: the caller must ensure that at + width stays within bytes, with width at
// most 8. Bytes 34 12 give 0x1234. The cast comes before the shift because a promoted uint8_t is
// too narrow for shifts of 32 and more.
uint64_t little_endian(std::span<const uint8_t> bytes, uint32_t at, uint32_t width) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    return v;
}

// Where one ELF class keeps the fields the walk needs. Offsets and sizes are
// `word` bytes wide (4 in ELF32, 8 in ELF64); counts and entry sizes are u16.
struct ElfClass {
    uint32_t header_size;
    uint32_t word;
    uint32_t phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum;
    uint32_t ph_record, ph_type, ph_offset, ph_filesz;
    uint32_t sh_record, sh_type, sh_offset, sh_size;
};
// The values are positional and must follow the field order of ElfClass. In elf64, for instance,
// the final 4, 24, 32 are sh_type, sh_offset and sh_size.
constexpr ElfClass elf32{52, 4, 0x1C, 0x20, 0x28, 0x2A, 0x2C, 0x2E, 0x30, 32, 0, 4, 16, 40, 4, 16, 20};
constexpr ElfClass elf64{64, 8, 0x20, 0x28, 0x34, 0x36, 0x38, 0x3A, 0x3C, 56, 0, 8, 32, 64, 4, 24, 32};

// The furthest end seen so far; any range that overflows 64 bits spoils it.
class FurthestEnd {
public:
    // Comparing against the remaining room keeps the test itself from wrapping. A range of length
    // zero still moves the end up to its offset, and once spoiled the object stays so.
    void cover(uint64_t offset, uint64_t length) {
        if (length > std::numeric_limits<uint64_t>::max() - offset) spoiled_ = true;
        else end_ = std::max(end_, offset + length);
    }
    bool spoiled() const { return spoiled_; }
    uint64_t end() const { return end_; }

private:
    uint64_t end_ = 0;
    bool spoiled_ = false;
};

// One header table: `count` records `entry_size` apart from `offset`, each
// read as its first `record` bytes. Every record must lie within the file.
struct Table {
    uint64_t offset, count, entry_size;
    uint32_t record;
};

// Adds the table's own extent to `end`, then hands each record to `visit`, which may extend `end`
// further. Returns false if the entries are too small, the extent overflows or a read fails. The
// buffer is reused, so `visit` must not keep its span.
template <typename Visit>
bool walk_table(const ReadAt& read, const Table& table, FurthestEnd& end, Visit visit) {
    // An absent table is no error, and its offset is ignored.
    if (table.count == 0) return true;
    // Larger entries are allowed: the walk steps by entry_size but reads only the fields it knows.
    if (table.entry_size < table.record) return false;
    end.cover(table.offset, table.count * table.entry_size);
    if (end.spoiled()) return false;
    std::array<uint8_t, max_header_read> record{};
    const std::span<uint8_t> bytes(record.data(), table.record);
    for (uint64_t i = 0; i < table.count; ++i) {
        // The offset cannot wrap here, because cover() has already accepted the whole table's
        // range.
        if (!read(table.offset + i * table.entry_size, bytes)) return false;
        visit(std::span<const uint8_t>(bytes));
    }
    return true;
}

}  // namespace

// The page count includes the last, perhaps partial page, and zero bytes in the last page means it
// is full. With 512-byte pages, 3 pages and 100 bytes give 2 * 512 + 100 = 1124.
std::optional<uint32_t> mz_archive_start(uint16_t last_page_bytes, uint16_t page_count) {
    if (last_page_bytes == 0) return static_cast<uint32_t>(page_count) * mz_page_size;
    // Without this, a count of zero would wrap in the subtraction below.
    if (page_count == 0) return std::nullopt;
    return (static_cast<uint32_t>(page_count) - 1) * mz_page_size + last_page_bytes;
}

// The end is the furthest byte claimed by the header, either header table, a segment or a section.
// A section table of 30 entries of 64 bytes at 12288, if nothing lies beyond it, gives 14208.
std::optional<uint32_t> elf_archive_start(const ReadAt& read) {
    std::array<uint8_t, max_header_read> header{};
    // The identification bytes are read alone first, since the class in them decides how long the
    // full header is.
    if (!read(0, std::span(header).first(elf_ident_size))) return std::nullopt;
    if (!std::equal(elf_magic.begin(), elf_magic.end(), header.begin()) || header[elf_data] != 1) return std::nullopt;
    const ElfClass* c = header[elf_class] == 1 ? &elf32 : header[elf_class] == 2 ? &elf64 : nullptr;
    if (!c || !read(0, std::span(header).first(c->header_size))) return std::nullopt;
    const std::span<const uint8_t> h(header.data(), c->header_size);

    FurthestEnd end;
    end.cover(0, std::max<uint64_t>(c->header_size, little_endian(h, c->ehsize, 2)));
    const Table programs{little_endian(h, c->phoff, c->word), little_endian(h, c->phnum, 2), little_endian(h, c->phentsize, 2), c->ph_record};
    // Segments count by their size in the file, not in memory, as only stored bytes push the
    // archive back.
    const bool programs_read = walk_table(read, programs, end, [&](std::span<const uint8_t> p) {
        if (little_endian(p, c->ph_type, 4) != pt_null)
            end.cover(little_endian(p, c->ph_offset, c->word), little_endian(p, c->ph_filesz, c->word));
    });
    const Table sections{little_endian(h, c->shoff, c->word), little_endian(h, c->shnum, 2), little_endian(h, c->shentsize, 2), c->sh_record};
    // Sections are walked only if the program headers were read. A sht_nobits section is left out
    // because its size describes memory and would move the end past the stored data.
    const bool sections_read = programs_read && walk_table(read, sections, end, [&](std::span<const uint8_t> s) {
        const uint64_t type = little_endian(s, c->sh_type, 4);
        if (type != sht_null && type != sht_nobits)
            end.cover(little_endian(s, c->sh_offset, c->word), little_endian(s, c->sh_size, c->word));
    });
    // Spoiling is tested again because the last record visited may have overflowed after
    // walk_table's own test. The end must also fit the 32-bit start that the archive code works
    // with.
    if (!sections_read || end.spoiled() || end.end() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(end.end());
}

std::optional<uint32_t> find_archive_start(const ReadAt& read) {
    std::array<uint8_t, 4> fields{};
    // Once the ELF magic matches, a failure is final and the MZ reading is not tried. Anything
    // else is read as MZ.
    if (read(0, fields) && fields == elf_magic) return elf_archive_start(read);
    // One read fetches both 16-bit fields, relying on the page count directly following the last
    // page's byte count.
    if (!read(mz_last_page_bytes, fields)) return std::nullopt;
    return mz_archive_start(static_cast<uint16_t>(little_endian(fields, 0, 2)), static_cast<uint16_t>(little_endian(fields, 2, 2)));
}

DirectoryEntry decode_entry(std::span<const uint8_t, entry_size> bytes) {
    const auto name = bytes.subspan(entry_name, name_size);
    // The name stops at the first zero byte, or fills the whole field if there is none.
    const auto nul = std::find(name.begin(), name.end(), uint8_t{0});
    return DirectoryEntry{
        .name = std::string(name.begin(), nul),
        .size = static_cast<uint32_t>(little_endian(bytes, entry_file_size, 4)),
        .offset = static_cast<uint32_t>(little_endian(bytes, entry_offset, 4)),
    };
}

std::array<uint8_t, entry_size> encode_entry(const DirectoryEntry& entry) {
    // Zero-filling pads the name. Names that build_archive accepts are shorter than the field, so
    // a terminating zero remains.
    std::array<uint8_t, entry_size> bytes{};
    std::copy_n(entry.name.begin(), std::min<size_t>(entry.name.size(), name_size), bytes.begin() + entry_name);
    for (uint32_t i = 0; i < 4; ++i) {
        bytes[entry_file_size + i] = static_cast<uint8_t>(entry.size >> (8 * i));
        bytes[entry_offset + i] = static_cast<uint8_t>(entry.offset >> (8 * i));
    }
    return bytes;
}

// The returned function holds the span, not a copy of the bytes, so the underlying buffer must
// outlive it. A read is all or nothing: one that would cross the end returns false and leaves
// `out` untouched.
ReadAt read_from(std::span<const uint8_t> file) {
    return [file](uint64_t offset, std::span<uint8_t> out) {
        if (offset > file.size() || out.size() > file.size() - offset) return false;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    };
}

// Checks that the directory itself fits, but not where its entries point; read_archive adds that.
Archive read_directory(std::span<const uint8_t> file, uint32_t start) {
    // The start comes from header fields and may lie past the file's end. Testing that first also
    // keeps the subtraction from wrapping.
    if (start > file.size() || file.size() - start < count_size)
        throw ArchiveError(fmt::format("no archive: the executable proper ends at byte {} of {}", start, file.size()));

    Archive archive{.start = start, .entries = {}};
    const auto count = static_cast<uint16_t>(little_endian(file, start, count_size));
    if (count > max_entry_count)
        throw ArchiveError(fmt::format("the directory claims {} entries; the program holds at most {}", count, max_entry_count));
    const uint64_t directory = static_cast<uint64_t>(start) + count_size;
    if (directory + uint64_t{entry_size} * count > file.size())
        throw ArchiveError(fmt::format("the directory of {} entries runs past the end of the file", count));
    // The check above guarantees that each slice exists; first<entry_size>() gives it the fixed
    // length that decode_entry takes.
    for (uint16_t i = 0; i < count; ++i) archive.entries.push_back(decode_entry(file.subspan(directory + uint64_t{entry_size} * i).first<entry_size>()));
    return archive;
}

Archive read_archive(std::span<const uint8_t> file) {
    const auto start = find_archive_start(read_from(file));
    if (!start) throw ArchiveError("not an executable whose header can be read (MZ, or little-endian ELF with its tables inside the file)");
    Archive archive = read_directory(file, *start);
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        const DirectoryEntry& entry = archive.entries[i];
        // Summed in 64 bits, since three 32-bit values could wrap in 32. An entry may end exactly
        // at the end of the file.
        if (static_cast<uint64_t>(*start) + entry.offset + entry.size > file.size())
            throw ArchiveError(fmt::format("entry {} (\"{}\", {} bytes at {}) lies past the end of the file", i, entry.name, entry.size, entry.offset));
    }
    return archive;
}

uint32_t checked_archive_start(std::span<const uint8_t> file) {
    const bool elf = file.size() >= elf_magic.size() && std::equal(elf_magic.begin(), elf_magic.end(), file.begin());
    const bool mz = file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
    if (!elf && !mz) throw ArchiveError("not an executable: it starts with neither the ELF nor the MZ signature");
    if (elf) {
        const auto end = elf_archive_start(read_from(file));
        if (!end) throw ArchiveError("an ELF header this tool does not read (32- or 64-bit little-endian), or tables that leave the file");
        return *end;
    }
    // Comes before the field reads below, which do no bounds check.
    if (file.size() < mz_fixed_header) throw ArchiveError(fmt::format("an MZ header needs {} bytes; the file has {}", mz_fixed_header, file.size()));
    const auto field = [&](uint32_t at) { return static_cast<uint32_t>(little_endian(file, at, 2)); };
    const uint32_t last_page = field(mz_last_page_bytes), pages = field(mz_page_count);
    // A full last page is written as 0, so a count of mz_page_size or more is refused. Ruling out
    // zero pages also means the optional dereferenced below holds a value.
    if (pages == 0 || last_page >= mz_page_size)
        throw ArchiveError(fmt::format("an MZ header of {} pages, {} bytes in the last: no load image", pages, last_page));
    const uint32_t image_end = *mz_archive_start(static_cast<uint16_t>(last_page), static_cast<uint16_t>(pages));
    // The header size is stored in paragraphs of 16 bytes: 32 paragraphs make 512 bytes.
    const uint32_t header = field(mz_header_paragraphs) * 16;
    // Each relocation takes 4 bytes, so 10 of them from offset 28 end at 68. Even with none, the
    // table's offset must not exceed the header.
    const uint32_t relocations_end = field(mz_relocation_table) + 4 * field(mz_relocation_count);
    if (header < mz_fixed_header || header > image_end || relocations_end > header)
        throw ArchiveError(fmt::format("an MZ header of {} bytes that does not hold its relocation table ({} bytes) or ends past the load image ({} bytes)",
                                       header, relocations_end, image_end));
    // A longer file is fine, as whatever follows the image is where an archive sits.
    if (image_end > file.size()) throw ArchiveError(fmt::format("shorter than its MZ header says ({} of {} bytes)", file.size(), image_end));
    return image_end;
}

// All files are checked and given offsets before any output is written. Contents are packed
// without gaps, so after a first file of 100 bytes the second one's offset is directory_end + 100.
std::vector<uint8_t> build_archive(std::span<const ArchiveFile> files, uint32_t start) {
    if (files.size() > max_entry_count)
        throw ArchiveError(fmt::format("{} files: the program holds at most {}", files.size(), max_entry_count));
    const auto count = static_cast<uint16_t>(files.size());
    const uint64_t directory_end = count_size + uint64_t{entry_size} * count;

    std::vector<DirectoryEntry> entries;
    std::set<std::string> names;
    uint64_t offset = directory_end;
    for (const auto& f : files) {
        // One byte of the field is kept for the terminating zero, and a zero inside the name would
        // cut it short in decode_entry.
        if (f.name.empty() || f.name.size() >= name_size || f.name.find('\0') != std::string::npos)
            throw ArchiveError(fmt::format("\"{}\": a name takes 1 to {} bytes", f.name, name_size - 1));
        if (!names.insert(f.name).second) throw ArchiveError(fmt::format("\"{}\" is named twice", f.name));
        // This 64-bit check is what lets the size and offset be narrowed to 32 bits below without
        // loss.
        if (start + offset + f.bytes.size() > std::numeric_limits<uint32_t>::max())
            throw ArchiveError(fmt::format("\"{}\" would end past 4 GiB, beyond what the directory's offsets reach", f.name));
        entries.push_back({.name = f.name, .size = static_cast<uint32_t>(f.bytes.size()), .offset = static_cast<uint32_t>(offset)});
        offset += f.bytes.size();
    }

    std::vector<uint8_t> out;
    out.reserve(offset);
    // Low byte first, as read_directory expects.
    out.push_back(static_cast<uint8_t>(count));
    out.push_back(static_cast<uint8_t>(count >> 8));
    for (const auto& e : entries) {
        const auto bytes = encode_entry(e);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Must follow the order of the first loop, because the offsets were summed in it.
    for (const auto& f : files) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    return out;
}

}  // namespace melovra
