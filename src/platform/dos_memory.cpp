/*
 * Hands out, resizes and takes back blocks from one list in address order, where the data of a
 * block starts one segment after its header. Callers hold that data segment, and find turns it
 * back into a list entry, matching used blocks only. A split spends one paragraph on the new
 * header and a merge gives it back, so the list keeps covering the whole arena.
 */
#include "platform/dos_memory.h"

#include <algorithm>

#include "platform/registers.h"

namespace melovra::platform {

DosMemory::DosMemory(uint16_t first_segment, uint16_t end_segment) {
    // One paragraph goes to the header, so 0x1000 to 0x1010 starts as 15 free paragraphs. Without
    // room for a header and one data paragraph the list stays empty and allocate refuses every
    // request.
    if (end_segment > first_segment + 1u) {
        blocks_.push_back({first_segment, static_cast<uint32_t>(end_segment - first_segment - 1), false});
    }
}

DosMemory::Block* DosMemory::find(uint16_t segment) {
    for (Block& b : blocks_) if (b.used && b.header + 1u == segment) return &b;
    return nullptr;
}

const DosMemory::Block* DosMemory::find(uint16_t segment) const {
    for (const Block& b : blocks_) if (b.used && b.header + 1u == segment) return &b;
    return nullptr;
}

uint16_t DosMemory::largest_free() const {
    uint32_t best = 0;
    for (const Block& b : blocks_) if (!b.used) best = std::max(best, b.paragraphs);
    return static_cast<uint16_t>(std::min<uint32_t>(best, 0xFFFF));
}

DosMemory::Result DosMemory::allocate(uint16_t paragraphs) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        if (b.used || b.paragraphs < paragraphs) continue;
        const uint32_t rest = b.paragraphs - paragraphs;
        b.used = true;
        if (rest > 0) {
            // The remainder becomes a free block behind its own header.
            b.paragraphs = paragraphs;
            // Taking 4 of 15 paragraphs leaves 11: the new header at b.header + 5 and 10 of data.
            // A rest of 1 makes a free block with no data.
            const Block tail{static_cast<uint16_t>(b.header + 1 + paragraphs), rest - 1, false};
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
        }
        // The insert may have moved the vector's storage, so b can dangle here; the index still
        // holds.
        return static_cast<uint16_t>(blocks_[i].header + 1);
    }
    return Refused{dos_error::insufficient_memory, largest_free()};
}

uint16_t DosMemory::free(uint16_t segment) {
    Block* b = find(segment);
    if (!b) return dos_error::invalid_block;
    b->used = false;
    merge_free();
    return 0;
}

DosMemory::Result DosMemory::resize(uint16_t segment, uint16_t paragraphs) {
    Block* b = find(segment);
    if (!b) return Refused{dos_error::invalid_block};
    const size_t i = static_cast<size_t>(b - blocks_.data());
    if (paragraphs <= b->paragraphs) {
        const uint32_t rest = b->paragraphs - paragraphs;
        if (rest > 0) {
            b->paragraphs = paragraphs;
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           Block{static_cast<uint16_t>(b->header + 1 + paragraphs), rest - 1, false});
            merge_free();
        }
        return segment;
    }
    // Growing takes from a free block directly behind.
    uint32_t available = b->paragraphs;
    // The neighbour's header counts too: 4 paragraphs with 5 free behind make 10, and growing to 7
    // leaves a header and 2 free.
    if (i + 1 < blocks_.size() && !blocks_[i + 1].used) available += blocks_[i + 1].paragraphs + 1;
    // Refusing leaves the list untouched and reports how far this block could grow, not the
    // arena's largest free block.
    if (available < paragraphs) return Refused{dos_error::insufficient_memory, static_cast<uint16_t>(std::min<uint32_t>(available, 0xFFFF))};
    if (i + 1 < blocks_.size() && !blocks_[i + 1].used) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    Block& grown = blocks_[i];
    grown.paragraphs = paragraphs;
    if (available > paragraphs) {
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       Block{static_cast<uint16_t>(grown.header + 1 + paragraphs), available - paragraphs - 1, false});
    }
    return segment;
}

void DosMemory::merge_free() {
    for (size_t i = 0; i + 1 < blocks_.size();) {
        if (!blocks_[i].used && !blocks_[i + 1].used) {
            blocks_[i].paragraphs += blocks_[i + 1].paragraphs + 1;
            // Staying at i lets a run of three or more free blocks collapse into one.
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

bool DosMemory::is_allocated(uint16_t segment) const { return find(segment) != nullptr; }

uint16_t DosMemory::size_of(uint16_t segment) const {
    const Block* b = find(segment);
    return b ? static_cast<uint16_t>(b->paragraphs) : 0;
}

}  // namespace melovra::platform
