#pragma once
// Flat memory mode: what the sound system does before every load, so that the
// sound arena above 1 MB can be reached with 32-bit linear addresses.
namespace melovra {

namespace platform { class Machine; }

// In order: refuse to run under an expanded-memory manager (its box through
// DOS print-string, then exit code 1); open the A20 gate through the keyboard
// controller with interrupts off; mask the NMI around the segment switch and
// restore it. Interrupts are enabled afterwards.
void enter_flat_mode(platform::Machine& machine);

}  // namespace melovra
