/*
 * Builds a module image in memory and returns it as bytes. A zero-filled header is patched at
 * fixed offsets, then pattern cells and sample data are appended behind it. Patterns must go in
 * before samples, because the append order alone decides where each block lies.
 */
#include "import/mod_writer.h"

#include <algorithm>
#include <fmt/core.h>

#include "import/mod_format.h"

namespace melovra {

namespace {

using namespace mod_layout;

void put_be16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void put_text(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t n) {
    // Longer text is cut at n without a terminator; shorter text keeps the header's zero fill
    // behind it.
    std::copy_n(s.begin(), std::min(s.size(), n), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string tag_for(uint16_t channels) {
    if (channels == 4) return "M.K.";
    // Both forms fill four characters: 8 channels give "8CHN", 12 give "12CH".
    if (channels < 10) return fmt::format("{}CHN", channels);
    return fmt::format("{}CH", channels);
}

}  // namespace

std::vector<uint8_t> write_mod(const ModSpec& mod) {
    std::vector<uint8_t> b(pattern_data_offset, 0);
    put_text(b, 0, mod.title, title_size);
    for (size_t i = 0; i < mod.samples.size(); ++i) {
        const ModSample& s = mod.samples[i];
        const size_t h = sample_header_offset + i * sample_header_size;
        put_text(b, h, s.name, sample_name_size);
        put_be16(b, h + sample_length_words, static_cast<uint16_t>(s.data.size() / 2));
        b[h + sample_finetune] = s.finetune & 0x0F;
        b[h + sample_volume] = s.volume;
        put_be16(b, h + sample_loop_start_words, s.loop_start_words);
        put_be16(b, h + sample_loop_length_words, s.loop_length_words);
    }
    b[song_length_offset] = static_cast<uint8_t>(mod.orders.size());
    b[restart_offset] = 127;
    std::copy(mod.orders.begin(), mod.orders.end(), b.begin() + order_table_offset);
    put_text(b, tag_offset, tag_for(mod.channels), tag_size);
    for (const auto& pattern : mod.patterns) {
        for (const ModCell& c : pattern) {
            // The sample number is split across bytes 0 and 2: sample 0x11, period 0x1AC, effect
            // 0xC, param 0x20 become 11 AC 1C 20.
            b.push_back(static_cast<uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
            b.push_back(static_cast<uint8_t>(c.period));
            b.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
            b.push_back(c.param);
        }
    }
    for (const ModSample& s : mod.samples) {
        // An odd last byte is dropped to match the header's word count: 7 bytes give length 3 and
        // 6 bytes written.
        const size_t whole_words = s.data.size() / 2 * 2;
        for (size_t i = 0; i < whole_words; ++i) b.push_back(static_cast<uint8_t>(s.data[i]));
    }
    return b;
}

}  // namespace melovra
