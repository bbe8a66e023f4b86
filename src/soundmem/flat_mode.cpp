#include "soundmem/flat_mode.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/program_calls.h"
#include "data/program_image.h"
#include "platform/devices/cmos.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/dos_requests.h"
#include "platform/machine.h"

namespace melovra {

using platform::Cmos;
using platform::FarPtr;
using platform::KeyboardController;
using platform::Machine;
using platform::Registers;

namespace {

constexpr size_t box_width = 69;
constexpr char box_rule = '\xC4';  // code page 437 horizontal line
constexpr std::array<std::string_view, 6> memory_manager_text = {
    "This program uses the Orvexa Memory Management System.",
    "Since our memory management routines take advance of the new",
    "features of 80386+ processors' Protected Mode, they can only be",
    "run if no other protected mode application or driver is running.",
    "You are currently running an EMM which is a Protected Mode",
    "application.",
};
constexpr uint8_t memory_manager_exit_code = 1;

// An expanded-memory manager answers the name "EMMXXXX0" as a character
// device. A plain file of that name is not one: it is closed again. A device
// information call that fails says nothing about the handle, so it does not
// count as a device either.
bool memory_manager_installed(Machine& machine) {
    const uint16_t ds = program_image::data_segment(machine);
    machine.memory.write_text(platform::linear(ds, program_image::emm_device_name), std::string_view("EMMXXXX0\0", 9));

    Registers open = dos::open(FarPtr{ds, program_image::emm_device_name}, dos::read_only);
    machine.int21(open);
    if (open.carry) return false;
    const uint16_t handle = open.ax;

    Registers info = dos::device_information(handle);
    machine.int21(info);
    if (!info.carry && (info.dx & platform::DosFiles::info_character_device)) return true;

    Registers close = dos::close(handle);
    machine.int21(close);
    return false;
}

// The controller takes a command or data byte only with its input buffer
// empty; a controller that stays busy for 65,536 status reads is given up on.
bool keyboard_controller_ready(Machine& machine) {
    for (uint32_t reads = 0; reads < 0x10000; ++reads) {
        if (!(machine.in8(KeyboardController::status_port) & KeyboardController::status_input_full)) return true;
    }
    return false;
}

// Output port value DFh: A20 on, CPU out of reset, keyboard clock and data
// lines released. A controller that never gets ready leaves the gate as it
// was, without a message; the switch goes ahead all the same.
void open_a20_gate(Machine& machine) {
    machine.cli();
    if (keyboard_controller_ready(machine)) {
        machine.out8(KeyboardController::status_port, KeyboardController::write_output_port);
        if (keyboard_controller_ready(machine)) {
            machine.out8(KeyboardController::data_port, 0xDF);
            keyboard_controller_ready(machine);
        }
    }
    machine.sti();
}

// On the 386 the program loads a descriptor table, sets CR0's protection bit,
// loads GS and FS with a 4 GB data selector and drops back to real mode, which
// leaves their limit at 4 GB. That part has no counterpart on this machine:
// its memory accessors take 32-bit linear addresses whatever the mode, so the
// arena is reachable from the moment the machine exists and there is no
// descriptor, CR0 or segment state that anything could observe. What the bus
// does see is kept exactly: the NMI masked at the CMOS index port for the
// length of the switch, its earlier state put back, and the interrupt flag
// saved and restored around it.
void switch_segment_limits(Machine& machine) {
    const bool interrupts_were_enabled = machine.interrupts_enabled();
    machine.cli();
    const uint8_t before = machine.in8(Cmos::index_port);
    const uint8_t nmi_bit = before & Cmos::nmi_disable;
    machine.out8(Cmos::index_port, static_cast<uint8_t>(before | Cmos::nmi_disable));
    const uint8_t after = machine.in8(Cmos::index_port);
    machine.out8(Cmos::index_port, static_cast<uint8_t>((after & ~Cmos::nmi_disable) | nmi_bit));
    if (interrupts_were_enabled) machine.sti();
}

// 69 columns of code page 437 text, each line ended by CR LF.
std::string memory_manager_box() {
    const std::string rule = std::string(box_width, box_rule) + "\r\n";
    std::string box = rule;
    for (const std::string_view text : memory_manager_text) {
        std::string line = "  " + std::string(text);
        line.resize(box_width, ' ');
        box += line + "\r\n";
    }
    return box + rule;
}

}  // namespace

void enter_flat_mode(Machine& machine) {
    if (memory_manager_installed(machine)) {
        dos_print(machine, memory_manager_box());
        dos_exit(machine, memory_manager_exit_code);
    }
    open_a20_gate(machine);
    switch_segment_limits(machine);
}

}  // namespace melovra
