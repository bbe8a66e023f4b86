#pragma once
// The few DOS and BIOS calls every part of the program makes the same way.
#include <cstdint>
#include <string_view>

#include "platform/machine.h"

namespace melovra {

// DOS print string (09h): `text` is placed in the program's message buffer
// with its "$" terminator and printed at the cursor.
void dos_print(platform::Machine& m, std::string_view text);
// DOS resize memory block (4Ah) of the program's own block, the one its PSP
// heads, to `paragraphs`.
void dos_resize_program_block(platform::Machine& m, uint16_t paragraphs);
// DOS end program (4Ch); does not return.
[[noreturn]] void dos_exit(platform::Machine& m, uint8_t code);
// BIOS teletype (int 10h, 0Eh), one character at a time.
void bios_print(platform::Machine& m, std::string_view text);
// BIOS set video mode (int 10h, 00h).
void bios_set_mode(platform::Machine& m, uint8_t mode);
// BIOS read key (int 16h, 00h): the character code in the low byte.
uint16_t bios_read_key(platform::Machine& m);

}  // namespace melovra
