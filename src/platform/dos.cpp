/*
 * Decodes int 21h calls from the registers and passes them to the memory arena, the file table,
 * the BIOS teletype or the vector table. The file and memory services return either a value or an
 * error, and each handler turns that into registers plus succeed or fail. Strings and buffers are
 * taken straight from the machine's memory at the linear address of DS:DX.
 */
#include "platform/dos.h"

#include <algorithm>
#include <string>
#include <variant>

#include "platform/dos_requests.h"
#include "platform/exits.h"
#include "platform/machine.h"

namespace melovra::platform {

namespace {

constexpr size_t max_name_length = 128;
constexpr uint32_t max_print_length = 0x10000;

}  // namespace

// The arena starts one paragraph below program_segment, leaving room for the header in front of
// the PSP. Sizes are in 16-byte paragraphs: 640 KB is 40960, or A000h. Without the cap, 1024 KB
// would give 65536 and wrap to 0 in 16 bits.
Dos::Dos(Machine& machine, const MachineConfig& config)
    : machine_(machine),
      memory_(static_cast<uint16_t>(program_segment - 1), static_cast<uint16_t>(std::min<uint32_t>(config.conventional_kb, 640) * 64)),
      files_(config.drive, config.emm) {
    // As at program start: the program owns the largest block.
    const auto block = memory_.allocate(memory_.largest_free());
    // If the allocation is refused, psp_ stays 0.
    if (const auto* seg = std::get_if<uint16_t>(&block)) psp_ = *seg;
}

void Dos::print_string(uint32_t address) {
    for (uint32_t i = 0; i < max_print_length; ++i) {
        const uint8_t c = machine_.memory.read8(address + i);
        if (c == '$') return;
        machine_.bios.teletype(c);
    }
}

// Print and the two vector calls leave carry alone; the other services that return report through
// succeed or fail.
void Dos::int21(Registers& r) {
    switch (dos::function_of(r)) {
    case dos::Function::print_string:
        print_string(linear(r.ds, r.dx));
        break;
    case dos::Function::set_vector:
        machine_.set_vector(r.al(), FarPtr{r.ds, r.dx});
        break;
    case dos::Function::get_vector: {
        const FarPtr v = machine_.vector(r.al());
        r.es = v.segment;
        r.bx = v.offset;
        break;
    }
    case dos::Function::open:
        open(r);
        break;
    case dos::Function::close:
        // Zero means success here and for free; any other value is the DOS error code.
        if (const uint16_t e = files_.close(r.bx)) r.fail(e);
        else r.succeed();
        break;
    case dos::Function::read:
        read(r);
        break;
    case dos::Function::seek:
        seek(r);
        break;
    case dos::Function::ioctl:
        ioctl(r);
        break;
    case dos::Function::allocate:
        allocate(r);
        break;
    case dos::Function::free:
        if (const uint16_t e = memory_.free(r.es)) r.fail(e);
        else r.succeed();
        break;
    case dos::Function::resize:
        resize(r);
        break;
    case dos::Function::exit:
        throw ProgramExit{r.al()};
    default:
        r.fail(dos_error::invalid_function);
        break;
    }
}

void Dos::open(Registers& r) {
    std::string name;
    const uint32_t at = linear(r.ds, r.dx);
    // A name with no zero byte in this range is cut, and then refused: DosFiles accepts at most 8
    // + 1 + 3 = 12 characters.
    for (uint32_t i = 0; i < max_name_length; ++i) {
        const uint8_t c = machine_.memory.read8(at + i);
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    const auto result = files_.open(name);
    if (const auto* handle = std::get_if<uint32_t>(&result)) {
        r.ax = static_cast<uint16_t>(*handle);
        r.succeed();
    } else {
        r.fail(std::get<uint16_t>(result));
    }
}

// The buffer at DS:DX, CX bytes long, ends below 1 MiB + 128 KiB, inside the
// machine's memory whatever the registers hold: DOS reads straight into it.
void Dos::read(Registers& r) {
    // The worst case is FFFF:FFFF, linear 10FFEFh, plus FFFFh bytes, which ends at 11FFEEh.
    static_assert(Memory::contains(linear(0xFFFF, 0xFFFF), 0xFFFF));
    const auto result = files_.read(r.bx, machine_.memory.view_mut(linear(r.ds, r.dx), r.cx));
    if (const auto* count = std::get_if<uint32_t>(&result)) {
        // The count never exceeds CX, so it fits in AX. At the end of the file it is 0, still with
        // success.
        r.ax = static_cast<uint16_t>(*count);
        r.succeed();
    } else {
        r.fail(std::get<uint16_t>(result));
    }
}

void Dos::seek(Registers& r) {
    // CX is the high half: FFFFh:FFFEh gives -2 for the relative methods. The new position goes
    // back in DX:AX, so 12345h returns DX = 1 and AX = 2345h.
    const auto offset = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
    const auto result = files_.seek(r.bx, r.al(), offset);
    if (const auto* pos = std::get_if<uint32_t>(&result)) {
        r.ax = static_cast<uint16_t>(*pos);
        r.dx = static_cast<uint16_t>(*pos >> 16);
        r.succeed();
    } else {
        r.fail(std::get<uint16_t>(result));
    }
}

void Dos::ioctl(Registers& r) {
    if (r.al() != dos::get_device_information) {
        r.fail(dos_error::invalid_function);
        return;
    }
    const auto result = files_.device_info(r.bx);
    if (const auto* info = std::get_if<uint32_t>(&result)) {
        r.dx = r.ax = static_cast<uint16_t>(*info);
        r.succeed();
    } else {
        r.fail(std::get<uint16_t>(result));
    }
}

void Dos::allocate(Registers& r) {
    const auto result = memory_.allocate(r.bx);
    if (const auto* seg = std::get_if<uint16_t>(&result)) {
        r.ax = *seg;
        r.succeed();
    } else {
        const auto& refused = std::get<DosMemory::Refused>(result);
        r.fail(refused.error);
        // BX tells the program how much it could get, so asking for FFFFh paragraphs is a way to
        // learn the free size.
        r.bx = refused.largest_free;
    }
}

void Dos::resize(Registers& r) {
    const auto result = memory_.resize(r.es, r.bx);
    if (std::holds_alternative<uint16_t>(result)) {
        r.succeed();
    } else {
        const auto& refused = std::get<DosMemory::Refused>(result);
        r.fail(refused.error);
        // Other errors say nothing about free space, so BX keeps the caller's value.
        if (refused.error == dos_error::insufficient_memory) r.bx = refused.largest_free;
    }
}

}  // namespace melovra::platform
