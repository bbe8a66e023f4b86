/*
 * Lays the picture records out at a fixed stride that is a multiple of 16, so each starts on a
 * paragraph boundary once the first does.
 */
#include <stdexcept>

#include "data/pictures.h"
#include "platform/memory.h"

namespace melovra {

PictureAddresses place_pictures(platform::Memory& memory, uint32_t at, const PictureRecords& records) {
    if (at % 16 != 0) throw std::invalid_argument("pictures must start on a paragraph boundary");
    PictureAddresses addresses{};
    for (size_t i = 0; i < picture_count; ++i) {
        // From 10000h, the second record lands at 1FD10h.
        addresses[i] = at + static_cast<uint32_t>(i) * picture_slot_size;
        memory.write_block(addresses[i], records[i]);
    }
    return addresses;
}

}  // namespace melovra
