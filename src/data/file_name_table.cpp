/*
 * Works out where each slot of the table lies in the data segment and fills the slots there.
 * Writing takes its addresses from the same function that callers use for reading, so the two
 * cannot disagree.
 */
#include "data/file_name_table.h"

#include <stdexcept>

#include "data/program_image.h"

namespace melovra {

static_assert(program_image::file_name_table + file_name_slots * file_name_slot_size <= program_image::probe_wait_flag,
              "the table overlaps the next field of the data segment");

platform::FarPtr file_name(const platform::Machine& machine, uint8_t slot) {
    if (slot >= file_name_slots) throw std::out_of_range("file-name table slot");
    // Slot 6 starts at 6 x 13 = 78 (4Eh) and ends before 5Bh.
    return {program_image::data_segment(machine),
            static_cast<uint16_t>(program_image::file_name_table + file_name_slot_size * slot)};
}

void write_file_name_table(platform::Machine& machine) {
    for (uint8_t slot = 0; slot < file_name_slots; ++slot) {
        const platform::FarPtr at = file_name(machine, slot);
        const uint32_t base = platform::linear(at.segment, at.offset);
        // Clearing the whole slot first leaves NULs after a name of any length.
        machine.memory.fill(base, file_name_slot_size, 0);
        machine.memory.write_text(base, file_names[slot]);
    }
}

}  // namespace melovra
