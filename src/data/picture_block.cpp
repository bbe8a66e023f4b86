/*
 * Unmasks a stored picture block into a fresh copy and hands out four views into it, so the buffer
 * given to records_of must outlive the records.
 */
#include "data/picture_block.h"

namespace melovra::picture_block {

void apply_mask(std::span<uint8_t, size> block) {
    uint32_t state = 0x2545F491;  // any non-zero seed; xorshift32 never reaches 0
    for (uint32_t at = masked_begin; at < masked_end; at += 4) {
        // The state steps before its first use, so the first word is XORed with the seed's
        // successor, not the seed.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        for (uint32_t i = 0; i < 4; ++i) block[at + i] ^= static_cast<uint8_t>(state >> (8 * i));
    }
}

std::vector<uint8_t> plain_block(std::span<const uint8_t, size> stored) {
    std::vector<uint8_t> plain(stored.begin(), stored.end());
    apply_mask(std::span<uint8_t, size>(plain.data(), size));
    return plain;
}

PictureRecords records_of(std::span<const uint8_t, size> plain) {
    // Record 1 starts at 64 + 64,784 = 64,848; the slot's 6 padding bytes stay outside the view.
    const auto record = [&](size_t i) {
        return PictureRecordView(plain.subspan(record_offset(i)).first<picture_layout::record_size>());
    };
    return {record(0), record(1), record(2), record(3)};
}

}  // namespace melovra::picture_block
