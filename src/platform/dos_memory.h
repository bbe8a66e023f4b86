#pragma once
// DOS's conventional-memory allocator, in paragraphs of 16 bytes. Like DOS it
// keeps a one-paragraph arena header in front of every block, allocates first
// fit, merges free neighbours, and on failure reports the largest block it
// could have given.
#include <cstdint>
#include <variant>
#include <vector>

namespace melovra::platform {

class DosMemory {
public:
    struct Refused {
        uint16_t error;             // dos_error::insufficient_memory or invalid_block
        uint16_t largest_free = 0;  // paragraphs, for insufficient_memory
    };
    using Result = std::variant<uint16_t, Refused>;  // segment of the block, or why not

    // Memory from `first_segment` (the first arena header) up to `end_segment`.
    DosMemory(uint16_t first_segment, uint16_t end_segment);

    Result allocate(uint16_t paragraphs);
    // 0 on success, else the DOS error code.
    uint16_t free(uint16_t segment);
    Result resize(uint16_t segment, uint16_t paragraphs);
    uint16_t largest_free() const;

    bool is_allocated(uint16_t segment) const;
    uint16_t size_of(uint16_t segment) const;  // paragraphs; 0 if no such block

private:
    struct Block {
        uint16_t header;      // segment of the arena header; data follows it
        uint32_t paragraphs;  // data paragraphs
        bool used;
    };
    std::vector<Block> blocks_;  // in address order, covering the whole arena

    Block* find(uint16_t segment);
    const Block* find(uint16_t segment) const;
    void merge_free();
};

}  // namespace melovra::platform
