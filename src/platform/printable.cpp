#include "platform/printable.h"

#include <cstdint>

namespace melovra::platform {

namespace {

constexpr char shown_instead = '?';

bool printable_ascii(uint8_t c) { return c >= 0x20 && c < 0x7F; }

// The length of the whole UTF-8 character of a printable code point at the
// start of `s` (not a C1 control, not a surrogate, not an overlong form), or
// 0 when there is none.
size_t utf8_character(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, point = lead & 0x07;
    else
        return 0;
    if (s.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte(i) & 0x3F);
    }
    constexpr uint32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};  // below: C1 controls, or a longer form than needed
    if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view bytes) {
    std::string shown(bytes);
    for (char& c : shown)
        if (!printable_ascii(static_cast<uint8_t>(c))) c = shown_instead;
    return shown;
}

std::string printable_utf8(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        size_t length = printable_ascii(static_cast<uint8_t>(text.front())) ? 1 : utf8_character(text);
        if (length == 0) {
            shown += shown_instead;
            length = 1;
        } else {
            shown += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return shown;
}

}  // namespace melovra::platform
