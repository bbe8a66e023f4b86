#pragma once
// BIOS requests: the interrupt vectors and function numbers of the BIOS
// services this machine's BIOS serves, and one small builder per request, as
// dos_requests.h has for DOS. A builder fills the registers the function
// reads; the caller passes them to Machine::interrupt on the service's vector
// and reads the answer from the same registers.
#include <cstdint>

#include "platform/registers.h"

namespace melovra::bios {

using platform::FarPtr;
using platform::Registers;

// The services' interrupt vectors.
inline constexpr uint8_t video = 0x10;
inline constexpr uint8_t system = 0x15;
inline constexpr uint8_t keyboard = 0x16;

enum class Video : uint8_t {
    set_mode = 0x00,  // AL mode (bit 7: keep the screen's contents)
    teletype = 0x0E,  // AL character
};

enum class System : uint8_t {
    event_wait = 0x83,  // AL 00h: CX:DX microseconds, ES:BX flag byte (bit 7 set at the end); AL 01h: cancel
    timed_wait = 0x86,  // CX:DX microseconds
};
// Event wait sub-functions (AL).
inline constexpr uint8_t start_event = 0x00;
inline constexpr uint8_t cancel_event = 0x01;
// AH of a system function this BIOS does not know (carry set).
inline constexpr uint8_t not_supported = 0x86;

enum class Keyboard : uint8_t {
    read_key = 0x00,           // AX = scan code << 8 | character, waiting for one
    key_ready = 0x01,          // ZF clear and AX the next key if there is one, not taken
    read_extended_key = 0x10,  // the same for the 101-key keyboard's codes
    extended_key_ready = 0x11,
};

template <typename Function>
Registers request(Function f, uint8_t al = 0) {
    Registers r;
    r.ax = static_cast<uint16_t>(static_cast<uint8_t>(f) << 8 | al);
    return r;
}

inline Registers set_mode(uint8_t mode) { return request(Video::set_mode, mode); }

inline Registers teletype(uint8_t c) { return request(Video::teletype, c); }

inline Registers with_micros(Registers r, uint32_t micros) {
    r.cx = static_cast<uint16_t>(micros >> 16);
    r.dx = static_cast<uint16_t>(micros);
    return r;
}

inline Registers timed_wait(uint32_t micros) { return with_micros(request(System::timed_wait), micros); }

inline Registers start_event_wait(uint32_t micros, FarPtr flag) {
    Registers r = with_micros(request(System::event_wait, start_event), micros);
    r.es = flag.segment;
    r.bx = flag.offset;
    return r;
}

inline Registers cancel_event_wait() { return request(System::event_wait, cancel_event); }

inline Registers read_key() { return request(Keyboard::read_key); }

}  // namespace melovra::bios
