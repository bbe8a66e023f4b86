#pragma once
// The tune file (QSX): a text area, 31 sample records, the channel count, an
// order list, the patterns and signed 8-bit sample data. The player reads
// every field in place, by its offset from the start of the image.
#include <cstdint>
#include <string>

namespace melovra {

namespace platform { class Memory; }

namespace tune_layout {
inline constexpr uint32_t text_area = 0x000;
inline constexpr uint32_t text_line_size = 32;
inline constexpr uint32_t text_lines = 33;
inline constexpr uint32_t sample_table = 0x420;
inline constexpr uint32_t sample_record_size = 32;
inline constexpr uint8_t sample_slots = 31;
inline constexpr uint32_t reserved_zero = 0x800;
inline constexpr uint32_t channel_count = 0x820;
inline constexpr uint32_t reserved_one = 0x822;
inline constexpr uint32_t reserved_0x80 = 0x823;
inline constexpr uint32_t tag = 0x824;
inline constexpr uint32_t order_list = 0x828;
inline constexpr uint32_t order_list_capacity = 0x1000 - 0x828;  // 2008, terminator included
inline constexpr uint8_t order_end = 0xFF;
inline constexpr uint32_t pattern_area = 0x1000;
inline constexpr uint32_t pattern_window = 0x10000;  // row offsets are 16-bit
inline constexpr uint32_t rows_per_pattern = 64;
inline constexpr uint32_t cell_size = 6;
inline constexpr uint32_t header_size = pattern_area;

// Sample record fields.
inline constexpr uint32_t sample_start = 0;
inline constexpr uint32_t sample_end = 4;
inline constexpr uint32_t loop_start = 8;
inline constexpr uint32_t loop_end = 12;
inline constexpr uint32_t volume = 16;
inline constexpr uint32_t finetune = 17;

// Cell fields.
inline constexpr uint32_t cell_period = 0;
inline constexpr uint32_t cell_sample = 2;
inline constexpr uint32_t cell_effect = 3;
inline constexpr uint32_t cell_param = 4;

constexpr uint32_t sample_record(uint8_t number) { return sample_table + sample_record_size * (number - 1u); }
constexpr uint16_t row_size(uint16_t channels) { return static_cast<uint16_t>(channels * cell_size); }
constexpr uint16_t pattern_size(uint16_t channels) { return static_cast<uint16_t>(row_size(channels) * rows_per_pattern); }
// Offset of a row's first cell: the pattern-area offset wraps at 64 KiB.
constexpr uint32_t row_offset(uint16_t pattern, uint16_t row, uint16_t row_size_bytes, uint16_t pattern_size_bytes) {
    return pattern_area + ((static_cast<uint32_t>(pattern) * pattern_size_bytes + static_cast<uint32_t>(row) * row_size_bytes) & 0xFFFF);
}
}  // namespace tune_layout

struct SampleRecord {
    uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0;
    uint8_t volume = 0, finetune = 0;
    bool loops() const { return loop_start != loop_end; }
};

struct Cell {
    uint16_t period = 0;
    uint8_t sample = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

// A tune image in the machine's memory at `base` (the arena start for the
// loaded tune), read through the bounds-safe accessors.
class TuneView {
public:
    TuneView(const platform::Memory& memory, uint32_t base) : memory_(memory), base_(base) {}

    uint32_t base() const { return base_; }
    uint16_t channel_count() const;
    // Line 0 is the title, line n the name of sample n: the bytes before the
    // first zero, all 32 when the line has none.
    std::string text_line(uint32_t line) const;
    uint8_t order(uint32_t position) const;
    SampleRecord sample(uint8_t number) const;  // 1..31
    Cell cell(uint16_t pattern, uint16_t row, uint16_t channel, uint16_t row_size, uint16_t pattern_size) const;
    int8_t sample_byte(uint32_t offset) const;

private:
    const platform::Memory& memory_;
    uint32_t base_;
};

}  // namespace melovra
