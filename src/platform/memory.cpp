#include "platform/memory.h"

#include <algorithm>
#include <cassert>

namespace melovra::platform {

uint16_t Memory::read16(uint32_t a) const {
    return static_cast<uint16_t>(read8(a) | (read8(a + 1) << 8));
}

uint32_t Memory::read32(uint32_t a) const {
    return static_cast<uint32_t>(read16(a)) | (static_cast<uint32_t>(read16(a + 2)) << 16);
}

void Memory::write16(uint32_t a, uint16_t v) {
    write8(a, static_cast<uint8_t>(v));
    write8(a + 1, static_cast<uint8_t>(v >> 8));
}

void Memory::write32(uint32_t a, uint32_t v) {
    write16(a, static_cast<uint16_t>(v));
    write16(a + 2, static_cast<uint16_t>(v >> 16));
}

void Memory::read_block(uint32_t a, std::span<uint8_t> out) const {
    for (size_t i = 0; i < out.size(); ++i) out[i] = read8(a + static_cast<uint32_t>(i));
}

void Memory::write_block(uint32_t a, std::span<const uint8_t> in) {
    for (size_t i = 0; i < in.size(); ++i) write8(a + static_cast<uint32_t>(i), in[i]);
}

void Memory::fill(uint32_t a, uint32_t length, uint8_t value) {
    if (a >= size) return;
    const uint32_t n = std::min(length, size - a);
    std::fill_n(bytes_.begin() + a, n, value);
}

std::span<const uint8_t> Memory::view(uint32_t a, uint32_t length) const {
    assert(contains(a, length));
    return {bytes_.data() + a, length};
}

std::span<uint8_t> Memory::view_mut(uint32_t a, uint32_t length) {
    assert(contains(a, length));
    return {bytes_.data() + a, length};
}

}  // namespace melovra::platform
