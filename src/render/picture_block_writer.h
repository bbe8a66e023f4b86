#pragma once
// The picture block of a program file (data/picture_block.h) found, read and
// rewritten in place: how `melovra disk` gives a copy of the program, native
// or WebAssembly, other pictures, and how the build writes the block first.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "data/pictures.h"

namespace melovra {

struct PictureBlockError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The plain block holding these records (header, records, end mark), not yet
// masked.
std::vector<uint8_t> plain_picture_block(const PictureRecords& records);

// The stored form of a plain block: masked, as the program file holds it.
std::vector<uint8_t> stored_picture_block(std::span<const uint8_t> plain);

// Where `file` holds its one picture block: the signature, with the end mark
// a block's size after it. Throws PictureBlockError when the file holds none
// whole, or more than one.
size_t find_picture_block(std::span<const uint8_t> file);

// The plain block stored at `at`, its header checked (sizes, count, the
// record table). Throws PictureBlockError.
std::vector<uint8_t> read_picture_block(std::span<const uint8_t> file, size_t at);

// Stores the plain block over the one at `at`; the file keeps its size.
void write_picture_block(std::span<uint8_t> file, size_t at, std::span<const uint8_t> plain);

}  // namespace melovra
