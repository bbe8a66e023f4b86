#pragma once
// The virtual PC. One Machine owns memory, the port bus, the clock, the
// interrupt controllers and every device, DOS and the BIOS; the program's
// subsystems get a reference to it and nothing else of the host.
//
// There is one thread. An interrupt is a synchronous call of the installed
// handler at a service point (a port access, a DOS or BIOS call, a wait, sti)
// while the interrupt flag is set; holding interrupts off with cli() is how a
// critical section is written, as on the real machine.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/devices/cmos.h"
#include "platform/devices/dma.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/pic.h"
#include "platform/devices/sound_blaster.h"
#include "platform/devices/vga.h"
#include "platform/dos.h"
#include "platform/host_port.h"
#include "platform/machine_config.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/registers.h"

namespace melovra::platform {

class Machine {
public:
    // Every port access takes this long, as an ISA bus cycle does; polling
    // loops therefore advance through virtual time as on the real machine.
    static constexpr Nanos port_access_time = microseconds(1);
    static constexpr uint16_t host_code_segment = 0xF000;

    using Handler = std::function<void(Registers&)>;

    // A piece of "code" at a far address: while the registration lives, a far
    // call or an interrupt through a vector holding that address runs it.
    class Code {
    public:
        Code() = default;
        Code(Code&& o) noexcept : machine_(o.machine_), address_(o.address_) { o.machine_ = nullptr; }
        Code& operator=(Code&& o) noexcept;
        Code(const Code&) = delete;
        Code& operator=(const Code&) = delete;
        ~Code();
        FarPtr address() const { return address_; }

    private:
        friend class Machine;
        Code(Machine* m, FarPtr a) : machine_(m), address_(a) {}
        Machine* machine_ = nullptr;
        FarPtr address_{};
    };

    explicit Machine(MachineConfig config = {});
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const { return config_; }

    // --- CPU side -------------------------------------------------------
    uint8_t in8(uint16_t port);
    // A loop that does nothing but read `port` until the bits of `mask` read
    // `value`; returns the read that ends it. It sees what the loop of in8
    // calls would, at the same moments, without making the reads that cannot
    // show it anything new.
    uint8_t poll8(uint16_t port, uint8_t mask, uint8_t value);
    void out8(uint16_t port, uint8_t value);
    void cli() { interrupt_flag_ = false; }
    void sti();
    bool interrupts_enabled() const { return interrupt_flag_; }

    // The CPU runs for `d` without touching anything (a delay loop):
    // events fire and interrupts are taken at their own moments.
    void wait(Nanos d);
    // As wait(), with interrupts enabled for the duration (the BIOS waits do
    // sti); the flag is restored afterwards.
    void idle(Nanos d);
    // STI; HLT: the CPU sleeps with interrupts enabled until it takes one,
    // events running at their own moments on the way, but for `longest` at
    // most; the flag is restored afterwards. False when no interrupt came.
    bool halt(Nanos longest);
    // Delivers pending unmasked interrupt requests while the flag is set.
    // Every port access is a service point, so the usual case (nothing to
    // deliver) is decided inline.
    void service() {
        if (interrupt_flag_ && !delivering_ && pic.unmasked_request()) deliver_pending();
    }

    // --- vectors and code ------------------------------------------------
    [[nodiscard]] Code install_code(Handler handler);
    FarPtr vector(uint8_t n) const;
    void set_vector(uint8_t n, FarPtr target);
    // A far call to `target` with these registers (an unknown address behaves
    // as a bare IRET), then a service point.
    void call(FarPtr target, Registers& r);
    // INT n: a call through the vector table.
    void interrupt(uint8_t n, Registers& r) { call(vector(n), r); }
    void int21(Registers& r) { interrupt(0x21, r); }

    // --- host --------------------------------------------------------------
    void set_host(HostPort* host);
    HostPort& host() { return *host_; }

    // --- the hardware ------------------------------------------------------
    Memory memory;
    Clock clock;
    PortBus ports;
    Pic pic;
    KeyboardController keyboard{pic};
    Cmos cmos;
    Vga vga{*this};
    Dma dma{memory};
    Bios bios{*this};
    Dos dos;
    // The card MachineConfig::card asks for, or none.
    std::unique_ptr<SoundBlaster> sound_blaster;

private:
    // Runs the clock to `end` from event to event, taking interrupts at each;
    // with `until_interrupt`, stops after the first one taken. Returns whether
    // an interrupt was taken on the way.
    bool run_to(Nanos end, bool until_interrupt);
    // run_to with interrupts enabled, the flag restored after.
    bool run_with_interrupts(Nanos end, bool until_interrupt);
    void skip_poll(uint16_t port, uint8_t mask);
    void deliver_pending();
    void deliver(uint8_t vector);

    MachineConfig config_;
    bool interrupt_flag_ = true;
    bool delivering_ = false;
    uint64_t interrupts_taken_ = 0;
    // The last port read and how many reads before it, each starting when
    // the one before ended, gave the same value from the same port: the
    // third such read is a polling loop's.
    struct LastRead {
        uint16_t port = 0;
        uint8_t value = 0;
        uint8_t repeats = 0;
        Nanos end{-1};
    } last_read_;
    NoHost no_host_;
    HostPort* host_ = &no_host_;
    uint16_t next_code_offset_ = 0x0100;
    std::map<uint32_t, Handler> code_;
    Code bios_video_, bios_system_, bios_keyboard_, bios_keyboard_irq_, dos_entry_;
};

}  // namespace melovra::platform
