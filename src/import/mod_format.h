#pragma once
// The 31-sample tracker module as the importer reads it and the writer writes
// it: a 20-byte title, 31 sample headers of 30 bytes, the song length, a
// restart byte, 128 order entries, the 4-byte tag naming the channel count,
// then the patterns (64 rows of 4-byte cells per channel) and the sample
// data. Integers are big-endian; lengths and loops count 2-byte words.
#include <cstddef>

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

}  // namespace melovra::mod_layout
