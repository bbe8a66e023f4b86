#pragma once
// The Sound Blaster as the program addresses it: ports as offsets from the
// card's base port, DSP commands, and the Pro mixer's registers and bits.
// Detection and the driver both speak to the card through these names.
#include <cstdint>

namespace melovra::card {

inline constexpr uint16_t mixer_index_port = 0x4;
inline constexpr uint16_t mixer_data_port = 0x5;
inline constexpr uint16_t dsp_reset_port = 0x6;
inline constexpr uint16_t dsp_read_port = 0xA;
inline constexpr uint16_t dsp_write_port = 0xC;   // read: bit 7 = busy
inline constexpr uint16_t dsp_status_port = 0xE;  // bit 7 = a byte to read; a read acknowledges the interrupt

inline constexpr uint8_t status_bit = 0x80;  // of the write and status ports
inline constexpr uint8_t dsp_ready = 0xAA;   // the first byte after a reset

enum class Dsp : uint8_t {
    time_constant = 0x40,          // tc: one byte every 256 - tc microseconds
    high_speed_block_size = 0x48,  // lo hi: block length - 1
    silence = 0x80,                // lo hi: periods of silence - 1, then the interrupt
    high_speed_output = 0x91,
    halt = 0xD0,
    speaker_on = 0xD1,
    speaker_off = 0xD3,
    version = 0xE1,  // answers major, then minor
};
constexpr uint8_t byte(Dsp command) { return static_cast<uint8_t>(command); }

inline constexpr uint8_t mixer_master_volume = 0x22;
inline constexpr uint8_t mixer_output_control = 0x0E;
inline constexpr uint8_t output_stereo = 0x02;
inline constexpr uint8_t output_filter_bypass = 0x20;

}  // namespace melovra::card
