#pragma once
// Code page 437, the PC's character set, as UTF-8 for a modern terminal.
#include <cstdint>
#include <string>
#include <string_view>

namespace melovra::platform {

// The glyph of a character cell (control codes show their PC glyphs).
std::string_view cp437_glyph(uint8_t c);
// A whole string of cells.
std::string cp437_to_utf8(std::string_view text);

}  // namespace melovra::platform
