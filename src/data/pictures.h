#pragma once
// The four pictures carried in the program image.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pictures/picture_layout.h"

namespace melovra {

namespace platform { class Memory; }

enum class PictureId : uint8_t { title, f7, f8, f10 };
inline constexpr size_t picture_count = 4;

using PictureRecordView = std::span<const uint8_t, picture_layout::record_size>;
using PictureRecords = std::array<PictureRecordView, picture_count>;

// The build's four picture records in PictureId order, taken from the
// program file's picture block (data/picture_block.h). Defined in the
// generated library melovra_embedded_pictures, which the program and the
// tests link; the tools that make the records link only the core.
const PictureRecords& embedded_pictures();

// In the image every record starts on a paragraph (16-byte) boundary, so a
// record takes 64,784 bytes and the four of them 259,136.
inline constexpr uint32_t picture_slot_size = (picture_layout::record_size + 15) & ~15u;
inline constexpr uint32_t pictures_image_size = picture_count * picture_slot_size;

using PictureAddresses = std::array<uint32_t, picture_count>;

// Writes the records one after another from linear address `at`, which must
// lie on a paragraph boundary (std::invalid_argument otherwise), and returns
// each record's linear address, in PictureId order.
PictureAddresses place_pictures(platform::Memory& memory, uint32_t at, const PictureRecords& records);

constexpr uint32_t address_of(const PictureAddresses& addresses, PictureId id) {
    return addresses[static_cast<size_t>(id)];
}

}  // namespace melovra
