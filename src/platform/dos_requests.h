#pragma once
// Interrupt 21h requests: the DOS function numbers this machine's DOS serves
// and one small builder per request, so that a caller says what it asks for
// and the DOS service and its callers share one set of numbers. A builder
// fills the registers the function reads; the caller passes them to int21 and
// reads the answer from the same registers (carry set on failure, the error
// in AX).
#include <cstdint>

#include "platform/registers.h"

namespace melovra::dos {

using platform::FarPtr;
using platform::Registers;

enum class Function : uint8_t {
    print_string = 0x09,        // DS:DX: text ending in "$"
    set_vector = 0x25,          // AL vector, DS:DX handler
    get_vector = 0x35,          // AL vector; ES:BX = handler
    open = 0x3D,                // AL access mode, DS:DX name; AX = handle
    close = 0x3E,               // BX handle
    read = 0x3F,                // BX handle, CX count, DS:DX buffer; AX = bytes read
    seek = 0x42,                // AL method, BX handle, CX:DX offset; DX:AX = position
    ioctl = 0x44,               // AL sub-function, BX handle; DX = device information
    allocate = 0x48,            // BX paragraphs; AX = segment
    free = 0x49,                // ES segment
    resize = 0x4A,              // ES segment, BX paragraphs
    exit = 0x4C,                // AL exit code
};

// Open access modes (AL); this machine's DOS only ever reads host files.
inline constexpr uint8_t read_only = 0;
inline constexpr uint8_t read_write = 2;
// Seek methods (AL).
inline constexpr uint8_t from_start = 0;
inline constexpr uint8_t from_end = 2;
// IOCTL sub-function 00h: get device information.
inline constexpr uint8_t get_device_information = 0x00;

inline Function function_of(const Registers& r) { return static_cast<Function>(r.ah()); }

inline Registers request(Function f, uint8_t al = 0) {
    Registers r;
    r.ax = static_cast<uint16_t>(static_cast<uint8_t>(f) << 8 | al);
    return r;
}

inline Registers print_string(FarPtr text) {
    Registers r = request(Function::print_string);
    r.ds = text.segment;
    r.dx = text.offset;
    return r;
}

inline Registers set_vector(uint8_t vector, FarPtr handler) {
    Registers r = request(Function::set_vector, vector);
    r.ds = handler.segment;
    r.dx = handler.offset;
    return r;
}

inline Registers get_vector(uint8_t vector) { return request(Function::get_vector, vector); }

inline Registers open(FarPtr name, uint8_t access) {
    Registers r = request(Function::open, access);
    r.ds = name.segment;
    r.dx = name.offset;
    return r;
}

inline Registers close(uint16_t handle) {
    Registers r = request(Function::close);
    r.bx = handle;
    return r;
}

inline Registers read(uint16_t handle, FarPtr buffer, uint16_t count) {
    Registers r = request(Function::read);
    r.bx = handle;
    r.cx = count;
    r.ds = buffer.segment;
    r.dx = buffer.offset;
    return r;
}

inline Registers seek(uint16_t handle, uint32_t position, uint8_t method = from_start) {
    Registers r = request(Function::seek, method);
    r.bx = handle;
    r.cx = static_cast<uint16_t>(position >> 16);
    r.dx = static_cast<uint16_t>(position);
    return r;
}

inline Registers device_information(uint16_t handle) {
    Registers r = request(Function::ioctl, get_device_information);
    r.bx = handle;
    return r;
}

inline Registers allocate(uint16_t paragraphs) {
    Registers r = request(Function::allocate);
    r.bx = paragraphs;
    return r;
}

inline Registers free(uint16_t segment) {
    Registers r = request(Function::free);
    r.es = segment;
    return r;
}

inline Registers resize(uint16_t segment, uint16_t paragraphs) {
    Registers r = request(Function::resize);
    r.es = segment;
    r.bx = paragraphs;
    return r;
}

inline Registers exit(uint8_t code) { return request(Function::exit, code); }

}  // namespace melovra::dos
