/*
 * Reads a tune's raw bytes and gathers the broken rules in a list instead of stopping at the
 * first. A file shorter than the header ends the run at once, because the later header reads have
 * no bounds checks of their own. The pattern and cell checks need both a usable channel count and
 * an order list, since they compute with channels_ and orders_. Sample records sit at fixed header
 * offsets, so they are checked either way.
 */
#include "music/tune_check.h"

#include <algorithm>
#include <set>

#include <fmt/core.h>

#include "music/effects.h"
#include "music/tune_format.h"

namespace melovra {

namespace {

using namespace tune_layout;

constexpr uint8_t max_finetune = 15;

uint16_t get16(std::span<const uint8_t> f, uint32_t at) { return static_cast<uint16_t>(f[at] | (f[at + 1] << 8)); }
// Little-endian in two halves. The high half is widened before the shift, because a uint16_t would
// promote to signed int and could overflow. Bytes 78 56 34 12 give 0x12345678.
uint32_t get32(std::span<const uint8_t> f, uint32_t at) {
    return static_cast<uint32_t>(get16(f, at)) | (static_cast<uint32_t>(get16(f, at + 2)) << 16);
}

class Checker {
public:
    explicit Checker(std::span<const uint8_t> file) : f_(file), size_(file.size()) {}

    std::vector<TuneProblem> run() {
        if (f_.size() < header_size) {
            add(TuneRule::header_in_file, true, fmt::format("the file is {} bytes, shorter than the {}-byte header", size_, header_size));
            return std::move(problems_);
        }
        // Both checks run before either result is tested, so a bad channel count does not hide a
        // bad order list.
        const bool geometry = check_channel_count();
        const bool orders = check_order_list();
        if (geometry && orders) {
            check_pattern_extent();
            check_cells();
        }
        for (uint8_t n = 1; n <= sample_slots; ++n) check_sample(n);
        // Samples are checked one after another, so the rules arrive interleaved; a stable sort
        // keeps the sample numbers ascending within each rule.
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const TuneProblem& a, const TuneProblem& b) { return a.rule < b.rule; });
        return std::move(problems_);
    }

private:
    void add(TuneRule rule, bool unreadable, std::string message) {
        problems_.push_back(TuneProblem{rule, unreadable, std::move(message)});
    }

    bool check_channel_count() {
        channels_ = get16(f_, channel_count);
        if (channels_ >= 1 && channels_ <= 32) return true;
        add(TuneRule::channel_count_in_range, true, fmt::format("the channel count {} is outside 1..32", channels_));
        return false;
    }

    // Returns true exactly when orders_ has been filled with at least one entry. Nonzero padding
    // is reported but does not stop the pattern checks.
    bool check_order_list() {
        uint32_t end = order_list;
        while (end < pattern_area && f_[end] != order_end) ++end;
        if (end == pattern_area) {
            add(TuneRule::order_list_terminated, true, "the order list has no 0xFF terminator before offset 0x1000");
            return false;
        }
        if (end == order_list) {
            add(TuneRule::order_list_not_empty, true, "the order list is empty");
            return false;
        }
        orders_.assign(f_.begin() + order_list, f_.begin() + end);
        if (std::any_of(f_.begin() + end + 1, f_.begin() + pattern_area, [](uint8_t b) { return b != 0; })) {
            add(TuneRule::order_padding_zero, false, "the bytes after the order list's terminator are not all zero");
        }
        return true;
    }

    void check_pattern_extent() {
        // Dereferencing is valid because orders_ is not empty here. The highest number sets the
        // extent, even if lower patterns are unused: with 4 channels a pattern takes 1536 bytes,
        // so highest 41 needs 64512 and fits the window, while 42 needs 66048 and does not.
        const uint32_t highest = *std::max_element(orders_.begin(), orders_.end());
        const uint32_t bytes = (highest + 1) * pattern_size(channels_);
        if (bytes > pattern_window) {
            add(TuneRule::patterns_in_window, false,
                fmt::format("patterns 0..{} take {} bytes, beyond the {}-byte pattern window", highest, bytes, pattern_window));
        }
        if (pattern_area + bytes > size_) {
            add(TuneRule::patterns_in_file, true,
                fmt::format("the file ends at byte {}, before the end of pattern {} at byte {}", size_, highest, pattern_area + bytes));
        }
    }

    // The cells the player reads: every row of every pattern the order list
    // names, at the windowed row offset.
    void check_cells() {
        const uint16_t rsize = row_size(channels_);
        const uint16_t psize = pattern_size(channels_);
        uint32_t bad = 0;
        std::string first;
        // The set visits a pattern once however often the order list repeats it, and in ascending
        // order, so the first bad cell comes from the lowest pattern number affected.
        for (const uint8_t p : std::set<uint8_t>(orders_.begin(), orders_.end())) {
            for (uint16_t row = 0; row < rows_per_pattern; ++row) {
                for (uint16_t ch = 0; ch < channels_; ++ch) {
                    const uint32_t at = row_offset(p, row, rsize, psize) + cell_size * ch;
                    // check_pattern_extent has already reported a file this short; skipping keeps
                    // the read below inside the span.
                    if (at + cell_size > size_) continue;
                    const uint8_t sample = f_[at + cell_sample];
                    if (sample <= sample_slots) continue;
                    if (bad++ == 0) first = fmt::format("pattern {} row {} channel {}: {}", p, row, ch, sample);
                }
            }
        }
        if (bad > 0) {
            add(TuneRule::cell_sample_number, false, fmt::format("{} cells name a sample above 31 (first: {})", bad, first));
        }
    }

    void check_sample(uint8_t n) {
        const uint32_t r = sample_record(n);
        const uint32_t start = get32(f_, r + sample_start), end = get32(f_, r + sample_end);
        const uint32_t lstart = get32(f_, r + loop_start), lend = get32(f_, r + loop_end);
        const uint8_t vol = f_[r + volume], fine = f_[r + finetune];
        if (vol > max_volume) add(TuneRule::sample_volume, false, fmt::format("sample {}: volume {} is above 64", n, vol));
        if (fine > max_finetune) add(TuneRule::sample_finetune, false, fmt::format("sample {}: finetune {} is above 15", n, fine));
        // Equal neighbours pass, so an unlooped sample or an empty slot with four equal offsets is
        // in order.
        if (!(start <= lstart && lstart <= lend && lend <= end)) {
            add(TuneRule::sample_offsets_in_order, false,
                fmt::format("sample {}: offsets out of order (start {}, loop start {}, loop end {}, end {})", n, start, lstart, lend, end));
        }
        // All four offsets count, because when they are out of order the end need not be the
        // largest. One equal to the file size still passes.
        const uint32_t furthest = std::max({start, end, lstart, lend});
        if (furthest > size_) {
            add(TuneRule::sample_in_file, true,
                fmt::format("sample {}: reaches byte {}, beyond the end of the file at byte {}", n, furthest, size_));
        }
    }

    std::span<const uint8_t> f_;
    uint64_t size_;
    uint16_t channels_ = 0;
    std::vector<uint8_t> orders_;
    std::vector<TuneProblem> problems_;
};

}  // namespace

std::vector<TuneProblem> check_tune(std::span<const uint8_t> file) { return Checker(file).run(); }

}  // namespace melovra
