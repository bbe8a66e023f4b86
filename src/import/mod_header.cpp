/*
 * Checks the fixed-size front of a module and takes from it what the rest of the import needs. The
 * tag gives the channel count, which sets the size of a pattern and so how long the file must be.
 * is_module looks at the tag alone, so read_header can still throw for bytes it accepts.
 */
#include "import/mod_header.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "import/mod_format.h"
#include "import/mod_import.h"

namespace melovra {

using namespace mod_layout;

namespace {

std::optional<uint16_t> channels_of(std::string_view tag) {
    if (tag == "M.K." || tag == "M!K!" || tag == "FLT4") return 4;
    if (tag.size() == 4 && tag[0] >= '1' && tag[0] <= '9' && tag.substr(1) == "CHN")
        return static_cast<uint16_t>(tag[0] - '0');
    if (tag.size() == 4 && tag.substr(2) == "CH" && std::isdigit(static_cast<unsigned char>(tag[0])) &&
        std::isdigit(static_cast<unsigned char>(tag[1]))) {
        // "12CH" gives 12; "08CH" gives 8 and is refused, as counts below 10 are written like
        // "8CHN".
        const int n = (tag[0] - '0') * 10 + (tag[1] - '0');
        if (n >= 10 && n <= 32) return static_cast<uint16_t>(n);
    }
    return std::nullopt;
}

}  // namespace

// The caller makes sure that at + n lies within the bytes.
std::string mod_text(std::span<const uint8_t> b, size_t at, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && b[at + i] != 0; ++i) {
        const uint8_t c = b[at + i];
        s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::optional<uint16_t> mod_channels(std::span<const uint8_t> b) {
    if (b.size() < tag_offset + tag_size) return std::nullopt;
    return channels_of(std::string_view(reinterpret_cast<const char*>(b.data() + tag_offset), tag_size));
}

ModHeader read_header(std::span<const uint8_t> b) {
    if (b.size() < pattern_data_offset) throw ImportError("not a 31-sample module: too short");
    const auto channels = mod_channels(b);
    // The size check above covers the tag, so only an unknown tag ends here.
    if (!channels) throw ImportError("not a 31-sample module: unknown tag at offset 1080");
    const uint8_t song_length = b[song_length_offset];
    if (song_length == 0 || song_length > order_table_size) throw ImportError("module has an invalid song length");
    ModHeader h;
    h.channels = *channels;
    h.orders.assign(b.begin() + order_table_offset, b.begin() + order_table_offset + song_length);
    // Entries past the song length count too, since the sample data starts after the last stored
    // pattern: a highest entry of 11 means 12 patterns, 12,288 bytes at 4 channels.
    h.stored_patterns =
        *std::max_element(b.begin() + order_table_offset, b.begin() + order_table_offset + order_table_size) + 1u;
    if (b.size() < pattern_data_offset + h.stored_patterns * pattern_bytes(h.channels)) {
        throw ImportError("module is truncated in its patterns");
    }
    return h;
}

bool is_module(std::span<const uint8_t> bytes) { return mod_channels(bytes).has_value(); }

}  // namespace melovra
