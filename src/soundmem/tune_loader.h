#pragma once
// The tune loader: copies a tune file byte for byte, through the ordinary DOS
// file calls only, into the tune image at the start of the sound arena. The
// calls go through int 21h, so the archive's hook can serve them.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/machine.h"
#include "platform/registers.h"
#include "soundmem/arena.h"

namespace melovra {

// The load buffer in conventional memory: each chunk is read to offset 32 of
// it, then copied to the arena.
inline constexpr uint16_t load_buffer_paragraphs = 4020;  // 64,320 bytes
inline constexpr uint16_t load_chunk_size = 64000;
inline constexpr uint16_t load_chunk_offset = 32;

// Enters flat memory mode, then copies the file named by the zero-terminated
// DOS name at `name`, from file position `start_offset` to its end, to linear
// 0x110000 onward, and sets arena.tune_end = start_offset + bytes loaded.
// The load buffer and the file handle exist only during the call.
//
// It ends the program with a one-line message (DOS print-string) and exit
// code 1 when: a memory manager is installed (its box instead of the line);
// the load buffer cannot be allocated; the open, a seek or a read fails; the
// tune would not fit in memory; or what was loaded cannot be played because
// it does not hold a channel count of 1 to 32 at tune offset 0x820. The file
// and the buffer are given back before the exit, then `before_message`
// runs (a caller that left the screen in a graphics mode puts text mode back
// there, so the line is seen).
void load_tune(platform::Machine& machine, SoundArena& arena, platform::FarPtr name, uint32_t start_offset,
               const std::function<void()>& before_message = {});

// The same for a name the host holds (a tool's, a test's): it is written to
// the program's data segment for the open.
void load_tune(platform::Machine& machine, SoundArena& arena, std::string_view name, uint32_t start_offset);

}  // namespace melovra
