#pragma once
// The 31-sample tracker module as the importer reads it and the writer writes
// it: a 20-byte title, 31 sample headers of 30 bytes, the song length, a
// restart byte, 128 order entries, the 4-byte tag naming the channel count,
// then the patterns (64 rows of 4-byte cells per channel) and the sample
// data. Integers are big-endian; lengths and loops count 2-byte words.
#include <cstddef>
#include <cstdint>
#include <span>

namespace melovra::mod_layout {

inline constexpr size_t title_size = 20;
inline constexpr size_t sample_header_offset = 20;
inline constexpr size_t sample_header_size = 30;
// Within a sample header.
inline constexpr size_t sample_name_size = 22;
inline constexpr size_t sample_length_words = 22;
inline constexpr size_t sample_finetune = 24;
inline constexpr size_t sample_volume = 25;
inline constexpr size_t sample_loop_start_words = 26;
inline constexpr size_t sample_loop_length_words = 28;

inline constexpr size_t song_length_offset = 950;
inline constexpr size_t restart_offset = 951;
inline constexpr size_t order_table_offset = 952;
inline constexpr size_t order_table_size = 128;
inline constexpr size_t tag_offset = 1080;
inline constexpr size_t tag_size = 4;
inline constexpr size_t pattern_data_offset = 1084;
inline constexpr size_t rows = 64;
inline constexpr size_t mod_cell_size = 4;
inline constexpr uint8_t max_sample = 31;  // a cell's sample number above it names nothing

inline constexpr size_t pattern_bytes(uint16_t channels) { return rows * channels * mod_cell_size; }

}  // namespace melovra::mod_layout

namespace melovra {

// One cell of a module pattern: a 12-bit period, a sample number split over
// two nibbles, the effect nibble and its parameter.
struct ModCell {
    uint16_t period = 0;
    uint8_t sample = 0;
    uint8_t effect = 0;  // 0x0..0xF
    uint8_t param = 0;
};

// The cell of `channel` in `row` of stored pattern `pattern`; the caller has
// checked that the pattern lies within `bytes`.
inline ModCell read_mod_cell(std::span<const uint8_t> bytes, size_t pattern, uint16_t row, uint16_t channel, uint16_t channels) {
    using namespace mod_layout;
    const size_t at = pattern_data_offset + pattern * pattern_bytes(channels) + (size_t{row} * channels + channel) * mod_cell_size;
    return ModCell{.period = static_cast<uint16_t>(((bytes[at] & 0x0F) << 8) | bytes[at + 1]),
                   .sample = static_cast<uint8_t>((bytes[at] & 0xF0) | (bytes[at + 2] >> 4)),
                   .effect = static_cast<uint8_t>(bytes[at + 2] & 0x0F),
                   .param = bytes[at + 3]};
}

// Sample `number` (1..31)'s volume byte and finetune nibble; the caller has
// checked that the sample headers lie within `bytes`.
inline uint8_t mod_sample_volume(std::span<const uint8_t> bytes, uint8_t number) {
    return bytes[mod_layout::sample_header_offset + (number - 1u) * mod_layout::sample_header_size +
                 mod_layout::sample_volume];
}
inline uint8_t mod_sample_finetune(std::span<const uint8_t> bytes, uint8_t number) {
    return bytes[mod_layout::sample_header_offset + (number - 1u) * mod_layout::sample_header_size +
                 mod_layout::sample_finetune] &
           0x0F;
}

}  // namespace melovra
