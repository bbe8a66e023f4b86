#pragma once
// The program's constant data that it hands to DOS by address: the messages it
// prints with print-string and the file names it opens. On the real machine
// they lie in the program's load image. This build's program code runs on the
// host, so its constant data is kept in one reserved 64 KiB segment of the
// upper memory area, outside DOS's memory arena: placing a text there never
// changes what DOS can allocate, so every allocation, and every failure, is
// the one the program would see.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/registers.h"

namespace melovra::platform {

class Memory;

class ProgramData {
public:
    // E0000h..EFFFFh: no ROM or adapter answers there on this machine.
    static constexpr uint16_t segment = 0xE000;
    static constexpr uint32_t capacity = 0x10000;

    explicit ProgramData(Memory& memory) : memory_(memory) {}

    // The address of these exact bytes (the caller includes any "$" or zero
    // terminator). The same text always gets the same address, so the set of
    // texts the program uses bounds the space taken; the bytes are written
    // again on every call, so a text the program overwrote is whole again.
    // Throws std::length_error when the segment is full (a program fault:
    // its texts are a fixed set).
    FarPtr place(std::string_view bytes);

private:
    Memory& memory_;
    std::map<std::string, uint16_t, std::less<>> offsets_;
    uint32_t used_ = 0;
};

}  // namespace melovra::platform
