#pragma once
// The register file a DOS or BIOS call sees: the general registers with their
// 8-bit halves, the segment registers the services use, and the status flags
// callers test.
#include <cstdint>

namespace melovra::platform {

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0;
    uint16_t ds = 0, es = 0;
    bool carry = false;
    bool zero = false;

    static constexpr uint8_t hi(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
    static constexpr uint8_t lo(uint16_t r) { return static_cast<uint8_t>(r); }
    static constexpr uint16_t with_hi(uint16_t r, uint8_t v) { return static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }
    static constexpr uint16_t with_lo(uint16_t r, uint8_t v) { return static_cast<uint16_t>((r & 0xFF00) | v); }

    uint8_t ah() const { return hi(ax); }
    uint8_t al() const { return lo(ax); }
    uint8_t bh() const { return hi(bx); }
    uint8_t bl() const { return lo(bx); }
    uint8_t ch() const { return hi(cx); }
    uint8_t cl() const { return lo(cx); }
    uint8_t dh() const { return hi(dx); }
    uint8_t dl() const { return lo(dx); }
    void set_ah(uint8_t v) { ax = with_hi(ax, v); }
    void set_al(uint8_t v) { ax = with_lo(ax, v); }
    void set_bl(uint8_t v) { bx = with_lo(bx, v); }
    void set_dl(uint8_t v) { dx = with_lo(dx, v); }

    // DOS convention: carry clear = success; carry set with the error in AX.
    void succeed() { carry = false; }
    void fail(uint16_t error) { carry = true; ax = error; }
};

// DOS error codes the services return in AX with carry set.
namespace dos_error {
inline constexpr uint16_t invalid_function = 1;
inline constexpr uint16_t file_not_found = 2;
inline constexpr uint16_t too_many_open_files = 4;
inline constexpr uint16_t access_denied = 5;
inline constexpr uint16_t invalid_handle = 6;
inline constexpr uint16_t insufficient_memory = 8;
inline constexpr uint16_t invalid_block = 9;
inline constexpr uint16_t seek_error = 25;
}  // namespace dos_error

// A far pointer as stored in the interrupt vector table: offset, then segment.
struct FarPtr {
    uint16_t segment = 0;
    uint16_t offset = 0;
    constexpr bool operator==(const FarPtr&) const = default;
    constexpr uint32_t packed() const { return (static_cast<uint32_t>(segment) << 16) | offset; }
};

}  // namespace melovra::platform
