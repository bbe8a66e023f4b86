#pragma once
// The rules a tune file keeps, checked on its bytes. The player itself checks
// nothing; tools that read or write tune files (info, compose, import) use
// this to say what a file breaks.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace melovra {

enum class TuneRule : uint8_t {
    header_in_file,           // the file holds the whole 0x1000-byte header
    channel_count_in_range,   // 1..32
    order_list_not_empty,
    order_list_terminated,    // a 0xFF before offset 0x1000
    order_padding_zero,       // the bytes after the terminator up to 0x1000
    patterns_in_window,       // the named patterns inside the 64 KiB row-offset window
    patterns_in_file,         // the named patterns inside the file
    cell_sample_number,       // 0..31 in every cell the player reads
    sample_volume,            // 0..64
    sample_finetune,          // 0..15
    sample_offsets_in_order,  // start <= loop start <= loop end <= end
    sample_in_file,           // end (and every other offset) <= file size
};

struct TuneProblem {
    TuneRule rule;
    // The file ends before what it describes, or what it describes cannot be
    // read at all (no channel count in range, no order list): it is not a
    // tune. The other problems leave a file that plays, outside the format.
    bool unreadable = false;
    std::string message;
};

// Every rule the file breaks, in the order of the rules above; each broken
// rule once per place it concerns (per sample record; one entry for all
// cells, naming the first).
std::vector<TuneProblem> check_tune(std::span<const uint8_t> file);

}  // namespace melovra
