#pragma once
// The program's load image in conventional memory: what the program keeps at
// fixed places of its data segment, which starts one paragraph-block (256
// bytes) after the program segment prefix, as in a DOS executable.
#include <cstdint>

#include "platform/machine.h"

namespace melovra::program_image {

inline constexpr uint16_t psp_paragraphs = 0x10;  // the PSP is 256 bytes

// Offsets inside the data segment.
inline constexpr uint16_t file_name_table = 0x0000;  // 7 slots of 13 bytes
inline constexpr uint16_t probe_wait_flag = 0x0060;  // word the BIOS event wait sets
inline constexpr uint16_t emm_device_name = 0x0070;  // "EMMXXXX0", zero-terminated
inline constexpr uint16_t tune_name = 0x0080;        // a name the host hands to load_tune, zero-terminated
inline constexpr uint16_t tune_name_size = 0x0080;
inline constexpr uint16_t message_buffer = 0x0100;   // "$"-terminated text handed to DOS print
inline constexpr uint16_t message_buffer_size = 0x0F00;
inline constexpr uint16_t pictures = 0x1000;         // the four picture records, 16-byte aligned

inline uint16_t data_segment(const platform::Machine& m) {
    return static_cast<uint16_t>(m.dos.psp_segment() + psp_paragraphs);
}

}  // namespace melovra::program_image
