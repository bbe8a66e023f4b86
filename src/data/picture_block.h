#pragma once
// The four picture records as the program file carries them: one block of
// fixed size in the file's read-only data, which `melovra disk` finds and
// rewrites in a copy of the program (native or WebAssembly) without a
// relink. All integers little-endian; offsets from the block's first byte.
//
//   offset   length     field
//   0        16         signature "MELOVRA:PICTURES", stored plain
//   16       4          block size: 259,216
//   20       4          record count: 4
//   24       4          slot size: 64,784 (a record rounded up to a paragraph)
//   28       4          0
//   32       4 × 8      per record in PictureId order: its offset, its size
//                       (64 + i × 64,784 and 64,778)
//   64       4 × 64,784 the records, each at the start of its slot, the
//                       rest of the slot 0
//   259,200  16         end mark "MELOVRA:PICT-END", stored plain
//
// Bytes 16 to 259,200 are stored masked: each little-endian 32-bit word
// XORed with the next word of a fixed xorshift32 stream. The WebAssembly
// optimiser drops long runs of zero bytes from the data it stores (a
// picture's unused palette entries, a black sky), so a plain block would not
// be whole in the page's program; masked, it keeps every byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "data/pictures.h"

namespace melovra::picture_block {

inline constexpr std::string_view signature = "MELOVRA:PICTURES";
inline constexpr std::string_view end_mark = "MELOVRA:PICT-END";
inline constexpr uint32_t block_size_offset = 16;
inline constexpr uint32_t record_count_offset = 20;
inline constexpr uint32_t slot_size_offset = 24;
inline constexpr uint32_t record_table = 32;  // offset, size per record
inline constexpr uint32_t slots = 64;
inline constexpr uint32_t end_mark_offset = slots + pictures_image_size;
inline constexpr uint32_t size = end_mark_offset + 16;  // 259,216
inline constexpr uint32_t masked_begin = block_size_offset;
inline constexpr uint32_t masked_end = end_mark_offset;
static_assert((masked_end - masked_begin) % 4 == 0);

inline constexpr uint32_t record_offset(size_t i) { return slots + static_cast<uint32_t>(i) * picture_slot_size; }

// Masks the stored form into the plain one, and back: the same XOR both
// ways. `block` is a whole block.
void apply_mask(std::span<uint8_t, size> block);

// The plain block of a stored one.
std::vector<uint8_t> plain_block(std::span<const uint8_t, size> stored);

// The plain block's records in PictureId order, at their fixed offsets.
PictureRecords records_of(std::span<const uint8_t, size> plain);

}  // namespace melovra::picture_block
