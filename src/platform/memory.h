#pragma once
// Flat physical memory of the virtual PC. Every accessor is bounds-safe: an
// address outside the memory reads as open bus (0xFF) and a write there is
// dropped, so no input can make the program touch host memory it does not own.
#include <bit>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

namespace melovra::platform {

// Real-mode address: segment × 16 + offset.
constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) << 4) + offset;
}

class Memory {
public:
    static constexpr uint32_t size = 16u << 20;  // 16 MiB
    static constexpr uint8_t open_bus = 0xFF;

    // Zeroed pages straight from the host, not 16 MiB cleared by hand: a
    // machine is cheap to make, which tools and tests do often.
    Memory();

    uint8_t read8(uint32_t a) const { return a < size ? bytes_[a] : open_bus; }
    void write8(uint32_t a, uint8_t v) { if (a < size) bytes_[a] = v; }
    // Little-endian words; one range test for the common case, byte by byte
    // (open bus, dropped writes, 32-bit address wrap) at the edges.
    uint16_t read16(uint32_t a) const {
        if (a < size - 1) return load_le<uint16_t>(a);
        return static_cast<uint16_t>(read8(a) | (read8(a + 1) << 8));
    }
    uint32_t read32(uint32_t a) const {
        if (a < size - 3) return load_le<uint32_t>(a);
        return static_cast<uint32_t>(read16(a)) | (static_cast<uint32_t>(read16(a + 2)) << 16);
    }
    void write16(uint32_t a, uint16_t v) {
        if (a < size - 1) return store_le(a, v);
        write8(a, static_cast<uint8_t>(v));
        write8(a + 1, static_cast<uint8_t>(v >> 8));
    }
    void write32(uint32_t a, uint32_t v) {
        if (a < size - 3) return store_le(a, v);
        write16(a, static_cast<uint16_t>(v));
        write16(a + 2, static_cast<uint16_t>(v >> 16));
    }

    // Block transfers; the parts of a range outside memory read as open bus and
    // are not written.
    void read_block(uint32_t a, std::span<uint8_t> out) const;
    void write_block(uint32_t a, std::span<const uint8_t> in);
    void fill(uint32_t a, uint32_t length, uint8_t value);
    // The bytes of `text` from `a` on, as they are (no terminator added).
    void write_text(uint32_t a, std::string_view text) {
        write_block(a, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    // Whether [a, a + length) lies wholly inside memory: the precondition for
    // the unchecked views below, which hot loops use after one range test.
    static constexpr bool contains(uint32_t a, uint32_t length) {
        return a <= size && length <= size - a;
    }
    std::span<const uint8_t> view(uint32_t a, uint32_t length) const;
    std::span<uint8_t> view_mut(uint32_t a, uint32_t length);

private:
    // A value wholly inside memory, in one host load or store where the
    // host is little-endian as the machine is.
    template <typename T>
    T load_le(uint32_t a) const {
        const uint8_t* p = bytes_.get() + a;
        T v = 0;
        if constexpr (std::endian::native == std::endian::little) std::memcpy(&v, p, sizeof v);
        else for (size_t i = 0; i < sizeof v; ++i) v = static_cast<T>(v | T{p[i]} << (8 * i));
        return v;
    }
    template <typename T>
    void store_le(uint32_t a, T v) {
        uint8_t* p = bytes_.get() + a;
        if constexpr (std::endian::native == std::endian::little) std::memcpy(p, &v, sizeof v);
        else for (size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    struct Release {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Release> bytes_;
};

}  // namespace melovra::platform
