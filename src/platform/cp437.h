#pragma once
// Code page 437, the PC's character set, as UTF-8 for a modern terminal.
#include <cstdint>
#include <string_view>

namespace melovra::platform {

// The glyph of a character cell (control codes show their PC glyphs).
std::string_view cp437_glyph(uint8_t c);

}  // namespace melovra::platform
