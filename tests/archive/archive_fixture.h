#pragma once
// Shared pieces of the archive tests: executables built in code and the DOS
// calls a program makes; the scratch directory that serves as the virtual
// drive is the tests' common one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_format.h"
#include "platform/machine.h"
#include "support/program_exit.h"
#include "support/temp_dir.h"

namespace melovra::archive_test {

namespace fs = std::filesystem;
using platform::FarPtr;
using platform::Machine;
using platform::Registers;

using test_support::exit_code_of;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// An MZ executable whose header and load image take `image_size` bytes (at
// least 32), as its two size fields state them: a header of two paragraphs
// with no relocations, then random bytes.
inline std::vector<uint8_t> mz_program(uint32_t image_size) {
    std::vector<uint8_t> bytes = random_bytes(image_size, image_size);
    const uint32_t last = image_size % 512, pages = (image_size + 511) / 512;
    const uint8_t header[] = {'M', 'Z', uint8_t(last), uint8_t(last >> 8), uint8_t(pages), uint8_t(pages >> 8), 0, 0, 2, 0};
    std::fill_n(bytes.begin() + 0x0A, 0x1C - 0x0A, uint8_t{0});
    bytes[0x18] = 0x1C;  // the (empty) relocation table right after the fixed header
    std::copy(std::begin(header), std::end(header), bytes.begin());
    return bytes;
}

inline std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The program's side of DOS: every call goes through vector 21h.
struct Program {
    explicit Program(Machine& m) : machine(m) {}
    Machine& machine;

    static constexpr uint16_t name_offset = 0x0200;    // in the PSP block
    static constexpr uint16_t buffer_offset = 0x1000;  // in the PSP block

    Registers call(Registers r) {
        machine.int21(r);
        return r;
    }
    Registers call(uint8_t ah, uint8_t al = 0) {
        Registers r;
        r.ax = static_cast<uint16_t>((ah << 8) | al);
        return call(r);
    }
    // The bytes as given, NUL-terminated: a name may hold anything.
    FarPtr put_name(std::string_view bytes) {
        const FarPtr at{machine.dos.psp_segment(), name_offset};
        const uint32_t a = platform::linear(at.segment, at.offset);
        for (size_t i = 0; i < bytes.size(); ++i) machine.memory.write8(a + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
        machine.memory.write8(a + static_cast<uint32_t>(bytes.size()), 0);
        return at;
    }
    // Gives the program's block the size the shell gives it, so that DOS has
    // memory left to allocate.
    void shrink_block(uint16_t paragraphs = 0x1000) {
        Registers r;
        r.ax = 0x4A00;
        r.es = machine.dos.psp_segment();
        r.bx = paragraphs;
        ASSERT_FALSE(call(r).carry);
    }
    Registers open(std::string_view name, uint8_t mode = 2) {
        const FarPtr at = put_name(name);
        Registers r;
        r.ax = static_cast<uint16_t>(0x3D00 | mode);
        r.ds = at.segment;
        r.dx = at.offset;
        return call(r);
    }
    Registers seek(uint16_t handle, uint32_t position, uint8_t method = 0) {
        Registers r;
        r.ax = static_cast<uint16_t>(0x4200 | method);
        r.bx = handle;
        r.cx = static_cast<uint16_t>(position >> 16);
        r.dx = static_cast<uint16_t>(position);
        return call(r);
    }
    Registers read(uint16_t handle, uint16_t count, FarPtr buffer) {
        Registers r;
        r.ax = 0x3F00;
        r.bx = handle;
        r.cx = count;
        r.ds = buffer.segment;
        r.dx = buffer.offset;
        return call(r);
    }
    // A read into the PSP block; the bytes delivered, or nothing on carry.
    std::vector<uint8_t> read_bytes(uint16_t handle, uint16_t count) {
        const FarPtr buffer{machine.dos.psp_segment(), buffer_offset};
        const Registers r = read(handle, count, buffer);
        if (r.carry) return {};
        std::vector<uint8_t> bytes(r.ax);
        machine.memory.read_block(platform::linear(buffer.segment, buffer.offset), bytes);
        return bytes;
    }
    Registers close(uint16_t handle) {
        Registers r;
        r.ax = 0x3E00;
        r.bx = handle;
        return call(r);
    }
    // The tune loader's pattern: open, then for every chunk a seek to the
    // absolute position and a read of up to 64,000 bytes into a DOS block at
    // offset 32, until a chunk comes back short; close and free.
    struct Loaded {
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> chunks;
        bool failed = false;
    };
    Loaded load(std::string_view name) {
        constexpr uint16_t chunk = 64000;
        constexpr size_t max_chunks = 1024;
        Loaded out;
        Registers alloc;
        alloc.ax = 0x4800;
        alloc.bx = 4020;
        alloc = call(alloc);
        const Registers opened = open(name);
        if (alloc.carry || opened.carry) return Loaded{.bytes = {}, .chunks = {}, .failed = true};
        const FarPtr buffer{alloc.ax, 32};
        uint32_t position = 0;
        for (;;) {
            const bool seek_failed = seek(opened.ax, position).carry;
            const Registers r = read(opened.ax, chunk, buffer);
            if (seek_failed || r.carry) out.failed = true;
            if (out.failed) break;
            std::vector<uint8_t> bytes(r.ax);
            machine.memory.read_block(platform::linear(buffer.segment, buffer.offset), bytes);
            out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
            out.chunks.push_back(r.ax);
            position += r.ax;
            if (r.ax != chunk) break;
            // No fixture comes near this; a read that never comes back short
            // must not keep the test going.
            if (out.chunks.size() == max_chunks) {
                ADD_FAILURE() << "still reading after " << max_chunks << " chunks";
                break;
            }
        }
        close(opened.ax);
        Registers free;
        free.ax = 0x4900;
        free.es = alloc.ax;
        call(free);
        return out;
    }
};

}  // namespace melovra::archive_test
