#pragma once
// DOS, reached through interrupt 21h: the memory, file, vector, print and
// exit services the program calls. The entry only marshals registers into the
// typed services below and maps their results to carry and AX.
#include <cstdint>

#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/registers.h"

namespace melovra::platform {

class Machine;
struct MachineConfig;

class Dos {
public:
    // DOS itself and its buffers end below this segment; the program's PSP
    // follows its arena header.
    static constexpr uint16_t program_segment = 0x0800;

    Dos(Machine& machine, const MachineConfig& config);

    void int21(Registers& r);

    // The program segment prefix: the start of the block DOS gave the program,
    // which at start holds all of conventional memory.
    uint16_t psp_segment() const { return psp_; }

    DosMemory& memory() { return memory_; }
    DosFiles& files() { return files_; }

    // Text up to "$" (at most 64 KiB), through the BIOS teletype.
    void print_string(uint32_t address);

private:
    void open(Registers& r);
    void read(Registers& r);
    void seek(Registers& r);
    void ioctl(Registers& r);
    void allocate(Registers& r);
    void resize(Registers& r);

    Machine& machine_;
    DosMemory memory_;
    DosFiles files_;
    uint16_t psp_ = 0;
};

}  // namespace melovra::platform
