/*
 * Walks the sample headers in order while `data` moves through the sample bytes, which lie back to
 * back, and fills the tune's slot for each sample that has data. Lengths and loop points are
 * stored in words of two bytes. What the file cuts off or the loop makes unneeded is left out and
 * counted in the report.
 */
#include "import/mod_samples.h"

#include "import/mod_header.h"

namespace melovra {

using namespace mod_layout;

void read_samples(std::span<const uint8_t> b, size_t data, TuneSpec& tune, ImportReport& report) {
    for (uint8_t n = 1; n <= tune_layout::sample_slots; ++n) {
        const size_t h = sample_header_offset + (n - 1u) * sample_header_size;
        const size_t length = be16(b, h + sample_length_words) * 2u;
        const uint8_t finetune = b[h + sample_finetune] & 0x0F;  // 0..7 up, 8..15 down: our row numbering too
        const size_t loop_start = be16(b, h + sample_loop_start_words) * 2u;
        const size_t loop_length = be16(b, h + sample_loop_length_words) * 2u;
        const size_t available = data < b.size() ? std::min(length, b.size() - data) : 0;
        if (length == 0) continue;
        if (available < length) {
            ++report.short_samples;
            report.missing_sample_bytes += length - available;
        }
        TuneSample sample;
        sample.name = mod_text(b, h, sample_name_size);
        sample.volume = volume_of_sample(b, n);
        sample.finetune = finetune;
        size_t keep = available;
        // A loop length of one word (2 bytes) means no loop. With length 1000, loop start 200 and
        // loop length 600, 800 bytes are kept.
        if (loop_length > 2 && loop_start < available) {
            // Our loops end at the sample's end: what follows the loop is never heard.
            const size_t loop_end = std::min(loop_start + loop_length, available);
            if (loop_end < keep) ++report.truncated_samples;
            keep = loop_end;
            sample.loop_start = static_cast<uint32_t>(loop_start);
        }
        sample.data.resize(keep);
        std::transform(b.begin() + static_cast<std::ptrdiff_t>(data),
                       b.begin() + static_cast<std::ptrdiff_t>(data + keep), sample.data.begin(),
                       [](uint8_t v) { return static_cast<int8_t>(v); });
        // Moves by the length the header gives, not by `keep`, or every later sample would start
        // too early.
        data += length;
        if (!sample.data.empty()) tune.samples[n - 1u] = std::move(sample);
    }
}

}  // namespace melovra
