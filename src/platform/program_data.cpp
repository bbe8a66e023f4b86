/*
 * Packs texts end to end in one segment and hands out their far pointers, reusing the address of a
 * text already placed.
 */
#include "platform/program_data.h"

#include <span>
#include <stdexcept>

#include "platform/memory.h"

namespace melovra::platform {

FarPtr ProgramData::place(std::string_view bytes) {
    auto it = offsets_.find(bytes);
    if (it == offsets_.end()) {
        // used_ never exceeds capacity, so the subtraction cannot wrap, and a throw leaves the
        // table and used_ unchanged.
        if (bytes.size() > capacity - used_) throw std::length_error("the program's data segment is full");
        it = offsets_.emplace(std::string(bytes), static_cast<uint16_t>(used_)).first;
        used_ += static_cast<uint32_t>(bytes.size());
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    memory_.write_block(linear(segment, it->second), std::span<const uint8_t>(data, bytes.size()));
    return FarPtr{segment, it->second};
}

}  // namespace melovra::platform
