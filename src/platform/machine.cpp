#include "platform/machine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/bios_requests.h"

namespace melovra::platform {

Machine::Code& Machine::Code::operator=(Code&& o) noexcept {
    if (this != &o) {
        if (machine_) machine_->code_.erase(address_.packed());
        machine_ = o.machine_;
        address_ = o.address_;
        o.machine_ = nullptr;
    }
    return *this;
}

Machine::Code::~Code() {
    if (machine_) machine_->code_.erase(address_.packed());
}

Machine::Machine(MachineConfig config) : dos(*this, config), config_(std::move(config)) {
    ports.map(Pic::master_command_port, Pic::master_mask_port, &pic);
    ports.map(Pic::slave_command_port, Pic::slave_mask_port, &pic);
    ports.map(Vga::attribute_port, Vga::misc_read_port, &vga);
    ports.map(Vga::input_status_port, Vga::input_status_port, &vga);
    ports.map(KeyboardController::data_port, KeyboardController::data_port, &keyboard);
    ports.map(KeyboardController::status_port, KeyboardController::status_port, &keyboard);
    ports.map(Cmos::index_port, Cmos::data_port, &cmos);
    ports.map(0x00, Dma::all_masks_port, &dma);
    for (const uint16_t page : Dma::page_ports) ports.map(page, page, &dma);
    if (config_.card) sound_blaster = std::make_unique<SoundBlaster>(*this, *config_.card);

    bios_video_ = install_code([this](Registers& r) { bios.int10(r); });
    bios_system_ = install_code([this](Registers& r) { bios.int15(r); });
    bios_keyboard_ = install_code([this](Registers& r) { bios.int16(r); });
    bios_keyboard_irq_ = install_code([this](Registers& r) { bios.keyboard_interrupt(r); });
    dos_entry_ = install_code([this](Registers& r) { dos.int21(r); });
    set_vector(bios::video, bios_video_.address());
    set_vector(bios::system, bios_system_.address());
    set_vector(bios::keyboard, bios_keyboard_.address());
    set_vector(0x09, bios_keyboard_irq_.address());
    set_vector(0x21, dos_entry_.address());
}

uint8_t Machine::in8(uint16_t port) {
    const bool back_to_back = port == last_read_.port && clock.now() == last_read_.end;
    clock.advance(port_access_time);
    const uint8_t value = ports.read(port);
    service();
    const uint8_t repeats = back_to_back && value == last_read_.value ? static_cast<uint8_t>(std::min(last_read_.repeats + 1, 2)) : 0;
    if (repeats == 2) skip_poll(port, 0xFF);
    last_read_ = {port, value, repeats, clock.now()};
    return value;
}

uint8_t Machine::poll8(uint16_t port, uint8_t mask, uint8_t value) {
    for (;;) {
        const uint8_t read = in8(port);
        if ((read & mask) == value) return read;
        skip_poll(port, mask);
    }
}

// The program polls a port (it has read it three times back to back and got
// the same value each time, or it said so through poll8): every read of its
// loop would take port_access_time and give it the same bits of `mask` until
// the device's steady_until. Time moves on to the last such read in one step,
// except where an event falls due: there the loop's read that meets it is
// made, and the interrupt it raises taken, at that read's moment, as the loop
// would. The polling loops of the program do nothing but read, so what it
// sees and when is unchanged; the host is spared thousands of reads a frame.
void Machine::skip_poll(uint16_t port, uint8_t mask) {
    for (;;) {
        const Nanos now = clock.now();
        const int64_t reads = (ports.steady_until(port, mask) - now - nanoseconds(1)).count / port_access_time.count;
        if (reads <= 0) return;
        const Nanos last = now + port_access_time * reads;
        const auto due = clock.next_due();
        if (!due || *due > last) {
            clock.advance_to(last);
            return;
        }
        const int64_t meets = (*due - now + port_access_time - nanoseconds(1)).count / port_access_time.count;
        clock.advance_to(now + port_access_time * meets);
        ports.read(port);
        service();
    }
}

void Machine::out8(uint16_t port, uint8_t value) {
    clock.advance(port_access_time);
    ports.write(port, value);
    service();
}

void Machine::set_host(HostPort* host) {
    host_ = host ? host : &no_host_;
    // The card hands its bytes over as often as the new host wants them.
    if (sound_blaster) sound_blaster->host_changed();
}

void Machine::sti() {
    interrupt_flag_ = true;
    service();
}

void Machine::wait(Nanos d) { run_to(clock.now() + d, false); }

bool Machine::run_to(Nanos end, bool until_interrupt) {
    const uint64_t taken = interrupts_taken_;
    service();
    while (!until_interrupt || interrupts_taken_ == taken) {
        const auto due = clock.next_due();
        if (!due || *due > end) {
            clock.advance_to(end);
            service();
            return interrupts_taken_ != taken;
        }
        clock.advance_to(*due);
        service();
    }
    return true;
}

void Machine::idle(Nanos d) { run_with_interrupts(clock.now() + d, false); }

bool Machine::halt(Nanos longest) { return run_with_interrupts(clock.now() + longest, true); }

bool Machine::run_with_interrupts(Nanos end, bool until_interrupt) {
    const bool was = interrupt_flag_;
    interrupt_flag_ = true;
    const bool taken = run_to(end, until_interrupt);
    interrupt_flag_ = was;
    return taken;
}

void Machine::deliver_pending() {
    while (interrupt_flag_) {
        const auto v = pic.acknowledge();
        if (!v) break;
        deliver(*v);
    }
}

void Machine::deliver(uint8_t v) {
    // The CPU clears IF on entry; the handler's IRET restores it.
    delivering_ = true;
    interrupt_flag_ = false;
    ++interrupts_taken_;
    Registers r;
    struct Restore {
        Machine& m;
        ~Restore() { m.interrupt_flag_ = true; m.delivering_ = false; }
    } restore{*this};
    call(vector(v), r);
}

// Addresses go round the code segment in 16-byte steps; one still registered
// is skipped, so a long run that installs and removes handlers again and
// again never hands out an address in use (which would replace that handler
// and, when the newcomer goes, remove it).
Machine::Code Machine::install_code(Handler handler) {
    for (uint32_t tries = 0; tries < 0x10000 / 0x10; ++tries) {
        const FarPtr at{host_code_segment, next_code_offset_};
        next_code_offset_ = static_cast<uint16_t>(next_code_offset_ + 0x10);
        if (code_.contains(at.packed())) continue;
        code_[at.packed()] = std::move(handler);
        return Code(this, at);
    }
    throw std::length_error("every code address is in use");
}

FarPtr Machine::vector(uint8_t n) const {
    return FarPtr{memory.read16(4u * n + 2), memory.read16(4u * n)};
}

void Machine::set_vector(uint8_t n, FarPtr target) {
    memory.write16(4u * n, target.offset);
    memory.write16(4u * n + 2, target.segment);
}

void Machine::call(FarPtr target, Registers& r) {
    const auto it = code_.find(target.packed());
    if (it != code_.end()) {
        // Copy: the handler may replace its own registration while it runs.
        const Handler h = it->second;
        h(r);
    }
    service();
}

}  // namespace melovra::platform
