/*
 * Builds, masks, finds and replaces a block of fixed size inside the bytes of a program file. New
 * contents go from plain_picture_block to write_picture_block, which masks them with
 * stored_picture_block before copying them in. The offset that find_picture_block returns is what
 * read_picture_block and write_picture_block take. No state is kept between calls, and header
 * numbers are written by put_u32 and checked through get_u32, so both sides share one byte order.
 */
#include "render/picture_block_writer.h"

#include <algorithm>
#include <string>

#include "data/picture_block.h"

namespace melovra {

namespace {

namespace block = picture_block;

// Little-endian whatever the host: 0x1234 is stored as 34 12 00 00. There is no bounds check, so
// the four bytes from `at` on must lie inside `out`.
void put_u32(std::vector<uint8_t>& out, uint32_t at, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_u32(std::span<const uint8_t> in, uint32_t at) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) value |= uint32_t{in[at + i]} << (8 * i);
    return value;
}

// A text that would run past the end is no match, as when a signature stands close to the end of
// the file.
bool holds(std::span<const uint8_t> file, size_t at, std::string_view text) {
    return at + text.size() <= file.size() &&
           std::equal(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::vector<uint8_t> plain_picture_block(const PictureRecords& records) {
    // The vector starts zeroed, so bytes that no field or record covers stay zero and equal
    // records give equal blocks.
    std::vector<uint8_t> plain(block::size);
    std::copy(block::signature.begin(), block::signature.end(), plain.begin());
    std::copy(block::end_mark.begin(), block::end_mark.end(), plain.begin() + block::end_mark_offset);
    put_u32(plain, block::block_size_offset, block::size);
    put_u32(plain, block::record_count_offset, picture_count);
    put_u32(plain, block::slot_size_offset, picture_slot_size);
    for (size_t i = 0; i < picture_count; ++i) {
        // Each table entry is 8 bytes, offset then size: entry 2 has its offset at record_table +
        // 16 and its size at record_table + 20.
        put_u32(plain, block::record_table + static_cast<uint32_t>(8 * i), block::record_offset(i));
        put_u32(plain, block::record_table + static_cast<uint32_t>(8 * i + 4), picture_layout::record_size);
        std::copy(records[i].begin(), records[i].end(), plain.begin() + block::record_offset(i));
    }
    return plain;
}

std::vector<uint8_t> stored_picture_block(std::span<const uint8_t> plain) {
    if (plain.size() != block::size)
        throw PictureBlockError("a picture block is " + std::to_string(block::size) + " bytes");
    std::vector<uint8_t> stored(plain.begin(), plain.end());
    block::apply_mask(std::span<uint8_t, block::size>(stored.data(), block::size));
    return stored;
}

size_t find_picture_block(std::span<const uint8_t> file) {
    const std::string_view sig = block::signature;
    std::vector<size_t> found;
    // The search runs over the bytes as stored and moves on one byte after a hit; a signature
    // without the end mark at its distance is passed over.
    for (auto it = file.begin(); (it = std::search(it, file.end(), sig.begin(), sig.end())) != file.end(); ++it) {
        const auto at = static_cast<size_t>(it - file.begin());
        if (holds(file, at + block::end_mark_offset, block::end_mark)) found.push_back(at);
    }
    if (found.empty())
        throw PictureBlockError("holds no whole picture block (was it built by this version of MELOVRA?)");
    if (found.size() > 1)
        throw PictureBlockError("holds " + std::to_string(found.size()) + " picture blocks; one is expected");
    return found.front();
}

std::vector<uint8_t> read_picture_block(std::span<const uint8_t> file, size_t at) {
    // The first test keeps the unsigned subtraction from wrapping when `at` lies past the end.
    if (at > file.size() || file.size() - at < block::size)
        throw PictureBlockError("the picture block runs past the end of the file");
    std::vector<uint8_t> plain =
        block::plain_block(std::span<const uint8_t, block::size>(file.data() + at, block::size));
    bool sound = get_u32(plain, block::block_size_offset) == block::size &&
                 get_u32(plain, block::record_count_offset) == picture_count &&
                 get_u32(plain, block::slot_size_offset) == picture_slot_size;
    for (size_t i = 0; i < picture_count; ++i)
        sound = sound &&
                get_u32(plain, block::record_table + static_cast<uint32_t>(8 * i)) == block::record_offset(i) &&
                get_u32(plain, block::record_table + static_cast<uint32_t>(8 * i + 4)) == picture_layout::record_size;
    if (!sound) throw PictureBlockError("its picture block has a header this version does not know");
    return plain;
}

void write_picture_block(std::span<uint8_t> file, size_t at, std::span<const uint8_t> plain) {
    if (at > file.size() || file.size() - at < block::size)
        throw PictureBlockError("the picture block runs past the end of the file");
    // Masked before the copy, so a plain block of the wrong size throws while the file is still
    // untouched.
    const std::vector<uint8_t> stored = stored_picture_block(plain);
    std::copy(stored.begin(), stored.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace melovra
