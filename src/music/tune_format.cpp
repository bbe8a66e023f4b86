/*
 * Turns line, order, sample and cell numbers into addresses by adding a layout offset to base_,
 * then reads memory afresh on each call. Nothing is cached or range-checked here, so callers keep
 * the numbers within the layout and the Memory object must outlive the view.
 */
#include "music/tune_format.h"

#include "platform/memory.h"

namespace melovra {

uint16_t TuneView::channel_count() const { return memory_.read16(base_ + tune_layout::channel_count); }

std::string TuneView::text_line(uint32_t line) const {
    std::string text;
    const uint32_t at = base_ + tune_layout::text_area + line * tune_layout::text_line_size;
    for (uint32_t i = 0; i < tune_layout::text_line_size; ++i) {
        const uint8_t c = memory_.read8(at + i);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

uint8_t TuneView::order(uint32_t position) const { return memory_.read8(base_ + tune_layout::order_list + position); }

// Numbers start at 1; 0 would land on the 32 bytes before the table, which are the last text line.
// The offsets returned are relative to base_, as sample_byte expects.
SampleRecord TuneView::sample(uint8_t number) const {
    const uint32_t r = base_ + tune_layout::sample_record(number);
    return SampleRecord{
        .start = memory_.read32(r + tune_layout::sample_start),
        .end = memory_.read32(r + tune_layout::sample_end),
        .loop_start = memory_.read32(r + tune_layout::loop_start),
        .loop_end = memory_.read32(r + tune_layout::loop_end),
        .volume = memory_.read8(r + tune_layout::volume),
        .finetune = memory_.read8(r + tune_layout::finetune),
    };
}

// Only the row's start wraps at 64 KiB; the channel's offset is added afterwards. With 4 channels,
// pattern 42 row 43 starts at 65544, which wraps to 8.
Cell TuneView::cell(uint16_t pattern, uint16_t row, uint16_t channel, uint16_t row_size, uint16_t pattern_size) const {
    const uint32_t a = base_ + tune_layout::row_offset(pattern, row, row_size, pattern_size) + tune_layout::cell_size * channel;
    return Cell{
        .period = memory_.read16(a + tune_layout::cell_period),
        .sample = memory_.read8(a + tune_layout::cell_sample),
        .effect = memory_.read8(a + tune_layout::cell_effect),
        .param = memory_.read8(a + tune_layout::cell_param),
    };
}

int8_t TuneView::sample_byte(uint32_t offset) const { return static_cast<int8_t>(memory_.read8(base_ + offset)); }

}  // namespace melovra
