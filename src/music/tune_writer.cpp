/*
 * Lays out a tune in one pass over a zero-filled buffer whose full size is computed first, so
 * fields left unwritten stay 0. Patterns follow the header at a fixed stride, and the sample data
 * follows the patterns, with a running offset giving each filled slot its start. Invalid input
 * throws, and the partly filled buffer is dropped with it.
 */
#include "music/tune_writer.h"

#include <algorithm>
#include <stdexcept>

namespace melovra {

namespace {

void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

void put_text(std::vector<uint8_t>& b, uint32_t line, const std::string& text) {
    // Stopping at 31 bytes leaves the line's last byte zero, so a long text still ends within its
    // own line.
    const size_t n = std::min<size_t>(text.size(), tune_layout::text_line_size - 1);
    std::copy_n(text.begin(), n, b.begin() + tune_layout::text_area + line * tune_layout::text_line_size);
}

}  // namespace

std::vector<uint8_t> write_tune(const TuneSpec& tune) {
    using namespace tune_layout;
    if (tune.orders.empty()) throw std::invalid_argument("a tune needs at least one order position");
    // The capacity of 2008 includes the terminator, so at most 2007 positions fit.
    if (tune.orders.size() >= order_list_capacity) throw std::invalid_argument("too many order positions");
    if (tune.channels == 0 || tune.channels > 32) throw std::invalid_argument("channel count must be 1..32");

    const uint32_t psize = static_cast<uint32_t>(tune.channels) * cell_size * rows_per_pattern;
    // For example, 4 channels give 1536 bytes a pattern, so two patterns put the first sample at
    // 4096 + 3072 = 7168.
    const uint32_t samples_start = pattern_area + psize * static_cast<uint32_t>(tune.patterns.size());
    uint32_t file_size = samples_start;
    for (const auto& s : tune.samples) if (s) file_size += static_cast<uint32_t>(s->data.size());

    std::vector<uint8_t> b(file_size, 0);
    put_text(b, 0, tune.title);
    put16(b, tune_layout::channel_count, tune.channels);
    b[reserved_one] = 1;
    b[reserved_0x80] = 0x80;
    std::copy_n("QRK!", 4, b.begin() + tag);
    std::copy(tune.orders.begin(), tune.orders.end(), b.begin() + order_list);
    b[order_list + tune.orders.size()] = order_end;

    for (size_t p = 0; p < tune.patterns.size(); ++p) {
        const TunePattern& pat = tune.patterns[p];
        if (pat.channels() != tune.channels) throw std::invalid_argument("pattern width differs from the channel count");
        for (uint16_t row = 0; row < rows_per_pattern; ++row) {
            for (uint16_t ch = 0; ch < tune.channels; ++ch) {
                const Cell& c = pat.at(row, ch);
                const uint32_t at = pattern_area + static_cast<uint32_t>(p) * psize + (row * tune.channels + ch) * cell_size;
                put16(b, at + cell_period, c.period);
                b[at + cell_sample] = c.sample;
                b[at + cell_effect] = c.effect;
                b[at + cell_param] = c.param;
            }
        }
    }

    uint32_t next = samples_start;
    for (uint8_t n = 1; n <= sample_slots; ++n) {
        const auto& s = tune.samples[n - 1u];
        const uint32_t rec = sample_record(n);
        if (!s) {
            // All four offsets equal the file size, which keeps them in order and gives an empty
            // range without a loop. Volume and finetune stay 0 from the buffer's fill.
            put32(b, rec + sample_start, file_size);
            put32(b, rec + sample_end, file_size);
            put32(b, rec + loop_start, file_size);
            put32(b, rec + loop_end, file_size);
            continue;
        }
        put_text(b, n, s->name);
        const uint32_t start = next;
        const uint32_t end = start + static_cast<uint32_t>(s->data.size());
        std::transform(s->data.begin(), s->data.end(), b.begin() + start, [](int8_t v) { return static_cast<uint8_t>(v); });
        const auto size = static_cast<uint32_t>(s->data.size());
        // Loop positions turn from offsets into data to file offsets, clamped to the data. A
        // sample at 7168 with 100 bytes and a loop from 20 to 90 gets 7188 and 7258. Without a
        // loop both fields equal the end, which SampleRecord::loops() reads as not looping.
        const uint32_t loop = s->loop_start ? start + std::min(*s->loop_start, size) : end;
        // The max keeps the loop's end from falling before its start; a loop end given too early
        // collapses to an empty loop.
        const uint32_t loop_stop = s->loop_start ? std::max(loop, start + std::min(s->loop_end.value_or(size), size)) : end;
        put32(b, rec + sample_start, start);
        put32(b, rec + sample_end, end);
        put32(b, rec + loop_start, loop);
        put32(b, rec + loop_end, loop_stop);
        b[rec + volume] = s->volume;
        b[rec + finetune] = s->finetune;
        // Only filled slots advance the offset, so the data stays back to back across empty ones.
        next = end;
    }
    return b;
}

}  // namespace melovra
