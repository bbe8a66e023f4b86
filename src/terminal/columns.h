#pragma once
// UTF-8 text as a terminal lays it out, one column a character: the status
// line's text is printable ASCII and the one-column meter blocks.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace melovra::terminal {

// A UTF-8 continuation byte, 10xxxxxx: a part of the character before it.
inline bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters of UTF-8 text.
inline size_t columns_of(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !continues(c); }));
}

// The first `columns` characters of UTF-8 text, never half a character.
inline std::string cut_to(std::string_view text, size_t columns) {
    size_t i = 0;
    for (size_t shown = 0; i < text.size() && shown < columns; ++shown) {
        do ++i;
        while (i < text.size() && continues(text[i]));
    }
    return std::string(text.substr(0, i));
}

}  // namespace melovra::terminal
