#pragma once
// The file-name table of the program image: seven slots of 13 bytes at the
// start of the data segment, each an upper-case DOS name padded with NULs.
// Slots 0..5 are the tunes of F1..F6, slot 6 the program's own executable.
// The tune names must be byte for byte those of the archive directory: the
// redirector compares names exactly.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/machine.h"

namespace melovra {

inline constexpr uint8_t file_name_slots = 7;
inline constexpr uint8_t file_name_slot_size = 13;  // at most 12 characters and a NUL
inline constexpr uint8_t tune_slots = 6;
inline constexpr uint8_t executable_slot = 6;

inline constexpr std::array<std::string_view, file_name_slots> file_names = {
    "MORCATS.QSX", "MORBRAIN.QSX", "MORRATTE.QSX", "VESK_1.QSX", "VESK_2.QSX", "VESK_3.QSX", "MELOVRA!.EXE",
};
static_assert(std::all_of(file_names.begin(), file_names.end(), [](std::string_view n) { return n.size() < file_name_slot_size; }),
              "every name keeps its NUL inside the slot");

// Writes the seven slots into the program image, as the DOS loader finds
// them in the executable's load image.
void write_file_name_table(platform::Machine& machine);

// The NUL-terminated name in `slot`, where the program's DOS calls read it.
platform::FarPtr file_name(const platform::Machine& machine, uint8_t slot);

}  // namespace melovra
