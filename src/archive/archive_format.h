#pragma once
// The archive appended to the executable: a u16 entry count, a directory of
// 21-byte entries back to back, then the file bodies. All integers are
// little-endian and every offset counts from `archive start`, the end of the
// executable proper as its own header states it.
//
// An MZ executable gives that end in its two size fields. Our executable is
// ELF: there the end is the furthest byte its header accounts for, so the
// loader never maps the archive and nothing else points at it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace melovra::archive_layout {
inline constexpr uint32_t count_size = 2;  // `entry_count`, u16
inline constexpr uint32_t entry_size = 21;
inline constexpr uint32_t entry_name = 0;  // 13 bytes, NUL-terminated within them
inline constexpr uint32_t name_size = 13;
inline constexpr uint32_t entry_file_size = 13;  // u32
inline constexpr uint32_t entry_offset = 17;     // u32, from `archive start`
// The program holds the directory in one block of (21 × count + 1,024) / 16
// paragraphs computed in 16 bits; 3,072 entries wrap that size to zero.
inline constexpr uint16_t max_entry_count = 3071;

// MZ header fields (u16): bytes used in the last 512-byte page (0 = full),
// and pages counted by the header and the load image.
inline constexpr uint32_t mz_last_page_bytes = 2;
inline constexpr uint32_t mz_page_count = 4;
inline constexpr uint32_t mz_page_size = 512;
// The rest of the MZ header a DOS loader relies on (u16 each): the number
// of relocation entries (4 bytes each), the header's size in 16-byte
// paragraphs, and where the relocation table starts. The fixed part of the
// header is 28 bytes.
inline constexpr uint32_t mz_relocation_count = 6;
inline constexpr uint32_t mz_header_paragraphs = 8;
inline constexpr uint32_t mz_relocation_table = 0x18;
inline constexpr uint32_t mz_fixed_header = 0x1C;

// The largest single read the header walk asks for (an ELF64 header or
// section header).
inline constexpr uint32_t max_header_read = 64;
}  // namespace melovra::archive_layout

namespace melovra {

// Reads `out.size()` bytes at file offset `offset`; false when the file does
// not hold all of them. Reads are at most archive_layout::max_header_read.
using ReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

// A ReadAt over bytes in hand.
ReadAt read_from(std::span<const uint8_t> file);

// `archive start` of an MZ executable from its two size fields; nothing for a
// header whose page count is 0 but whose last page is partly used.
std::optional<uint32_t> mz_archive_start(uint16_t last_page_bytes, uint16_t page_count);

// The end of an ELF file (32- or 64-bit, little-endian) as its header states
// it: the furthest end of the header, the program-header table, the
// section-header table and every segment and section with file contents.
// Nothing when a table or record lies outside the file, the header is not
// one we read, or the end lies beyond 4 GiB.
std::optional<uint32_t> elf_archive_start(const ReadAt& read);

// The ELF rule for a file that starts with the ELF magic, the MZ rule for
// anything else.
std::optional<uint32_t> find_archive_start(const ReadAt& read);

struct DirectoryEntry {
    std::string name;  // the bytes before the NUL, all 13 when there is none
    uint32_t size = 0;
    uint32_t offset = 0;
};

DirectoryEntry decode_entry(std::span<const uint8_t, archive_layout::entry_size> bytes);
std::array<uint8_t, archive_layout::entry_size> encode_entry(const DirectoryEntry& entry);

// A malformed archive or executable, in words a user can act on.
struct ArchiveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Archive {
    uint32_t start = 0;
    std::vector<DirectoryEntry> entries;
};

// The directory of an executable with an archive. Throws ArchiveError unless
// the header, the count, the directory and every body lie within the file and
// the count is one the program can hold.
Archive read_archive(std::span<const uint8_t> file);

// `archive start` of a file that is plainly an executable, for the tools
// that write and list archives (the program itself reads any header): it
// starts with the ELF or the MZ signature, an ELF header's tables lie in the
// file, and an MZ header's fields agree with each other and with the file
// (a page count, a last page shorter than a page, a header that holds its
// fixed part and its relocation table and ends inside the load image, a load
// image inside the file). Throws ArchiveError saying which does not hold.
uint32_t checked_archive_start(std::span<const uint8_t> file);

// Count and directory of the archive at `start`, the bodies not looked at.
// Throws ArchiveError unless the count is one the program can hold and the
// directory lies within the file.
Archive read_directory(std::span<const uint8_t> file, uint32_t start);

struct ArchiveFile {
    std::string name;  // as the program opens it
    std::vector<uint8_t> bytes;
};

// Count, directory and bodies, the bodies in directory order without gaps.
// Throws ArchiveError for a name that does not fit its 13 bytes with the NUL,
// a repeated name, too many files, or an archive too large for its offsets
// once placed at `start`.
std::vector<uint8_t> build_archive(std::span<const ArchiveFile> files, uint32_t start);

}  // namespace melovra
