/*
 * Allocates the machine's memory as one zeroed array and copies blocks in and out of it, in one
 * step where the range fits and byte by byte where it does not.
 */
#include "platform/memory.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace melovra::platform {

Memory::Memory() : bytes_(static_cast<uint8_t*>(std::calloc(size, 1))) {
    if (!bytes_) throw std::bad_alloc();
}

void Memory::read_block(uint32_t a, std::span<uint8_t> out) const {
    // The size test comes first, since the cast to 32 bits could cut a huge count down to one that
    // seems to fit.
    if (out.size() <= size && contains(a, static_cast<uint32_t>(out.size()))) {
        std::copy_n(bytes_.get() + a, out.size(), out.begin());
        return;
    }
    for (size_t i = 0; i < out.size(); ++i) out[i] = read8(a + static_cast<uint32_t>(i));
}

void Memory::write_block(uint32_t a, std::span<const uint8_t> in) {
    if (in.size() <= size && contains(a, static_cast<uint32_t>(in.size()))) {
        std::copy_n(in.begin(), in.size(), bytes_.get() + a);
        return;
    }
    for (size_t i = 0; i < in.size(); ++i) write8(a + static_cast<uint32_t>(i), in[i]);
}

void Memory::fill(uint32_t a, uint32_t length, uint8_t value) {
    if (a >= size) return;
    // Clips a run past the end; the test above keeps size - a from wrapping.
    const uint32_t n = std::min(length, size - a);
    std::fill_n(bytes_.get() + a, n, value);
}

// The span points at the live bytes, so later writes show through it.
std::span<const uint8_t> Memory::view(uint32_t a, uint32_t length) const {
    assert(contains(a, length));
    return {bytes_.get() + a, length};
}

std::span<uint8_t> Memory::view_mut(uint32_t a, uint32_t length) {
    assert(contains(a, length));
    return {bytes_.get() + a, length};
}

}  // namespace melovra::platform
