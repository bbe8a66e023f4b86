#include "archive/redirector.h"

#include <algorithm>
#include <string_view>

#include "archive/archive_format.h"
#include "data/program_calls.h"
#include "platform/dos_requests.h"

namespace melovra {

using platform::FarPtr;
using platform::Registers;

namespace {

constexpr uint16_t directory_offset = 32;  // the directory starts at byte 32 of its block
constexpr uint16_t block_slack = 1024;     // bytes allocated beyond the directory
// The PSP's default transfer area at offset 80h: 128 bytes the program never
// uses otherwise (it ignores its command line), so the redirector reads its
// header fields there.
constexpr uint16_t scratch_offset = 0x80;
constexpr std::string_view fatal_message = "Fatal error occured!";  // sic: the program's own text

constexpr uint8_t dos_vector = 0x21;
constexpr uint8_t fatal_exit_code = 255;

uint32_t linear(FarPtr p) { return platform::linear(p.segment, p.offset); }

}  // namespace

FarPtr Redirector::scratch() const { return FarPtr{machine.dos.psp_segment(), scratch_offset}; }

// Seek the executable and read `count` bytes into `buffer` through the DOS
// entry; true when all of them arrived.
bool Redirector::read_exe(uint32_t position, FarPtr buffer, uint16_t count) {
    Registers seek = dos::seek(exe_handle, position);
    machine.int21(seek);
    if (seek.carry) return false;
    Registers read = dos::read(exe_handle, buffer, count);
    machine.int21(read);
    return !read.carry && read.ax == count;
}

void Redirector::install_redirector(FarPtr name) {
    Registers open = dos::open(name, dos::read_write);  // though nothing is written
    machine.int21(open);
    if (open.carry) fatal_error_exit();
    exe_handle = open.ax;

    // The executable's header says where the archive starts; its length bounds
    // what the directory may point at.
    const ReadAt header = [this](uint64_t offset, std::span<uint8_t> out) {
        if (offset > UINT32_MAX || !read_exe(static_cast<uint32_t>(offset), scratch(), static_cast<uint16_t>(out.size()))) return false;
        machine.memory.read_block(linear(scratch()), out);
        return true;
    };
    const auto start = find_archive_start(header);
    Registers end = dos::seek(exe_handle, 0, dos::from_end);
    machine.int21(end);
    if (!start || end.carry) {
        Registers close = dos::close(exe_handle);
        machine.int21(close);
        fatal_error_exit();
    }
    archive_start = *start;
    exe_length = (static_cast<uint32_t>(end.dx) << 16) | end.ax;

    Registers get = dos::get_vector(dos_vector);
    machine.int21(get);
    previous_dos_handler = FarPtr{get.es, get.bx};
    hook = machine.install_code([this](Registers& r) { file_call_hook(r); });
    Registers set = dos::set_vector(dos_vector, hook.address());
    machine.int21(set);

    // From here every exit, the fatal ones too, passes through the hook.
    if (!read_exe(archive_start, scratch(), archive_layout::count_size)) fatal_error_exit();
    entry_count = machine.memory.read16(linear(scratch()));
    // Past 3,071 entries the 16-bit block size wraps and the directory would
    // overrun its block.
    if (entry_count > archive_layout::max_entry_count) fatal_error_exit();
    directory_size = static_cast<uint16_t>(entry_count * archive_layout::entry_size);

    Registers allocate = dos::allocate(static_cast<uint16_t>((directory_size + block_slack) / 16));
    machine.int21(allocate);
    if (allocate.carry) fatal_error_exit();
    directory_block = allocate.ax;

    // The file position stands just past the count.
    Registers read = dos::read(exe_handle, FarPtr{directory_block, directory_offset}, directory_size);
    machine.int21(read);
    if (read.carry || read.ax != directory_size) fatal_error_exit();
}

void Redirector::file_call_hook(Registers& r) {
    const bool slot = slot_in_use && r.bx == slot_handle;
    switch (dos::function_of(r)) {
    case dos::Function::open:
        if (open_archived(r)) return;
        break;
    case dos::Function::seek:
        if (slot) {
            seek_archived(r);
            return;
        }
        break;
    case dos::Function::read:
        if (slot) {
            read_archived(r);
            return;
        }
        break;
    case dos::Function::close:
        // Nothing is closed: the executable stays open until exit.
        if (slot) {
            r.ax = 0;
            r.succeed();
            return;
        }
        break;
    case dos::Function::exit:
        remove();
        break;
    default:
        break;
    }
    forward(r);
}

// As an interrupt would reach it; registers and flags come back as DOS left them.
void Redirector::forward(Registers& r) { machine.call(previous_dos_handler, r); }

// The name at DS:DX against each entry in directory order, bytes pairwise, at
// most 13: a differing pair is no match, an equal NUL pair or 13 equal pairs a
// match. Exact bytes: no case folding, no drive or directory part removed.
bool Redirector::open_archived(Registers& r) {
    const uint32_t name = platform::linear(r.ds, r.dx);
    const uint32_t directory = platform::linear(directory_block, directory_offset);
    for (uint16_t i = 0; i < entry_count; ++i) {
        const uint32_t entry = directory + uint32_t{archive_layout::entry_size} * i;
        bool match = true;
        for (uint32_t k = 0; k < archive_layout::name_size; ++k) {
            const uint8_t c = machine.memory.read8(name + k);
            if (c != machine.memory.read8(entry + archive_layout::entry_name + k)) {
                match = false;
                break;
            }
            if (c == 0) break;
        }
        if (match) {
            open_slot(static_cast<uint16_t>(directory_offset + archive_layout::entry_size * i));
            // The access mode in AL is not looked at; every other register
            // stays as the caller passed it.
            r.ax = slot_handle;
            r.succeed();
            return true;
        }
    }
    return false;
}

void Redirector::open_slot(uint16_t entry) {
    slot_in_use = true;
    slot_entry = entry;
    slot_position = 0;
    slot_handle = exe_handle;
    const uint32_t at = platform::linear(directory_block, slot_entry);
    const uint64_t first = uint64_t{archive_start} + machine.memory.read32(at + archive_layout::entry_offset);
    slot_start = static_cast<uint32_t>(std::min<uint64_t>(first, exe_length));
    slot_size = std::min(machine.memory.read32(at + archive_layout::entry_file_size), exe_length - slot_start);
    Registers seek = dos::seek(exe_handle, slot_start);
    forward(seek);  // the result is not needed: the read follows the position
}

// The method is not looked at: every seek counts from the file's start, and
// stops at its end.
void Redirector::seek_archived(Registers& r) {
    const uint32_t requested = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    slot_position = std::min(requested, slot_size);
    Registers seek = dos::seek(exe_handle, slot_start + slot_position);
    forward(seek);
    if (seek.carry) {
        r.fail(seek.ax);
        return;
    }
    // DX:AX: the position within the archived file.
    r.ax = static_cast<uint16_t>(slot_position);
    r.dx = static_cast<uint16_t>(slot_position >> 16);
    r.succeed();
}

// The executable's position is the archived file's position: the open, every
// seek and every read of the slot move both together.
void Redirector::read_archived(Registers& r) {
    Registers read = r;
    read.cx = static_cast<uint16_t>(std::min<uint32_t>(r.cx, slot_size - slot_position));
    forward(read);
    r.ax = read.ax;
    r.carry = read.carry;
    if (!read.carry) slot_position += read.ax;
}

// The hook takes itself out before the exit request reaches DOS.
void Redirector::remove() {
    Registers set = dos::set_vector(dos_vector, previous_dos_handler);
    forward(set);
    Registers close = dos::close(exe_handle);
    forward(close);
    if (directory_block != 0) {
        Registers free = dos::free(directory_block);
        forward(free);
        directory_block = 0;
    }
}

void Redirector::fatal_error_exit() {
    dos_print(machine, fatal_message);
    dos_exit(machine, fatal_exit_code);
}

}  // namespace melovra
