/*
 * Runs enter_flat_mode against the emulated machine and checks what it does to the hardware and to
 * DOS. The port tests put a logging device in front of the keyboard controller and the CMOS index
 * port, then compare the accesses, their order and the interrupt flag at each one. The memory
 * manager tests read the log of DOS calls instead, because that check runs first and may end the
 * program before a port is touched. Both outcomes of the check are covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_capture.h"
#include "platform/machine.h"
#include "soundmem/flat_mode.h"
#include "support/dos_log.h"
#include "support/program_exit.h"
#include "support/temp_dir.h"

using namespace melovra;
using namespace melovra::platform;
using melovra::test_support::DosLog;
using melovra::test_support::exit_code_of;
using melovra::test_support::TempDir;

namespace {

// One port access as the device saw it. The interrupt flag is part of the comparison, so a right
// access at a moment when interrupts are on still fails a test.
struct Access {
    char kind;  // 'R' or 'W'
    uint16_t port;
    uint8_t value;
    bool interrupts;
    bool operator==(const Access&) const = default;
};

// Stands on a port in front of the real device, logging every access; an
// optional status override plays a busy controller.
class PortLog : public PortDevice {
public:
    PortLog(Machine& m, std::vector<Access>& log) : m_(m), log_(log) {}
    void watch(uint16_t port, PortDevice& device) {
        // The real device is kept here because the mapping below puts the log in its place on the
        // port; read and write reach it only through this map. A port must be watched before it is
        // used through the log.
        inner_[port] = &device;
        m_.ports.map(port, port, this);
    }
    // Asked first on each read. A value it returns goes to the program and into the log without
    // the real device being read; nullopt passes the read on.
    std::function<std::optional<uint8_t>(uint16_t)> override_read;

    uint8_t read(uint16_t port) override {
        std::optional<uint8_t> v = override_read ? override_read(port) : std::nullopt;
        if (!v) v = inner_[port]->read(port);
        log_.push_back({'R', port, *v, m_.interrupts_enabled()});
        return *v;
    }
    void write(uint16_t port, uint8_t value) override {
        log_.push_back({'W', port, value, m_.interrupts_enabled()});
        inner_[port]->write(port, value);
    }

private:
    Machine& m_;
    std::vector<Access>& log_;
    std::map<uint16_t, PortDevice*> inner_;
};

class FlatModeTest : public ::testing::Test {
protected:
    FlatModeTest() {
        ports.watch(0x60, m.keyboard);
        ports.watch(0x64, m.keyboard);
        ports.watch(0x70, m.cmos);
    }
    Machine m;
    std::vector<Access> log;
    // Declared after the machine and the log, as it holds references to both.
    PortLog ports{m, log};
};

TEST_F(FlatModeTest, OpensTheA20GateAndMasksTheNmiAroundTheSwitchWithInterruptsOff) {
    m.cli();  // the A20 step turns them on again whatever they were
    enter_flat_mode(m);
    const std::vector<Access> expected = {
        {'R', 0x64, 0x04, false},  // input buffer empty
        {'W', 0x64, 0xD1, false},  // write output port
        {'R', 0x64, 0x04, false},
        {'W', 0x60, 0xDF, false},  // A20 on
        {'R', 0x64, 0x04, false},
        {'R', 0x70, 0x0D, false},  // the switch: NMI off ...
        {'W', 0x70, 0x8D, false},
        {'R', 0x70, 0x8D, false},  // ... and back as it was
        {'W', 0x70, 0x0D, false},
    };
    // The whole list is compared, so an extra status read or a swapped pair fails as well as a
    // missing access.
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(m.keyboard.a20_enabled());
    EXPECT_FALSE(m.cmos.nmi_masked());
    EXPECT_TRUE(m.interrupts_enabled());
}

TEST_F(FlatModeTest, AnNmiMaskedBeforeStaysMasked) {
    m.out8(0x70, 0x8F);
    // The write above went through the log too and would otherwise count as the first access of
    // the switch.
    log.clear();
    enter_flat_mode(m);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), (Access{'W', 0x70, 0x8F, false}));
    EXPECT_TRUE(m.cmos.nmi_masked());
}

// Each wait for the controller has its own limit of 65,536 busy reads. In the second case the
// first status read is 04h, so D1h goes out; the wait before the data byte then runs to its limit
// and DFh is never sent, which makes 1 + 65,536 status reads.
TEST_F(FlatModeTest, ABusyKeyboardControllerIsGivenUpAfter65536StatusReads) {
    struct Case { const char* what; int ready_reads; std::vector<uint8_t> writes_to_60_64; };
    const Case cases[] = {
        {"never ready: no command at all", 0, {}},
        {"ready once: the command, then the data wait times out", 1, {0xD1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        int reads = 0;
        ports.override_read = [&](uint16_t port) -> std::optional<uint8_t> {
            if (port != 0x64) return std::nullopt;
            return ++reads <= c.ready_reads ? 0x04 : 0x06;  // bit 1: input buffer full
        };
        const Nanos start = m.clock.now();
        enter_flat_mode(m);
        std::vector<uint8_t> writes;
        int status_reads = 0;
        for (const Access& a : log) {
            if (a.kind == 'W' && a.port != 0x70) writes.push_back(a.value);
            if (a.kind == 'R' && a.port == 0x64) ++status_reads;
            if (a.port != 0x70) {
                EXPECT_FALSE(a.interrupts);
            }
        }
        EXPECT_EQ(writes, c.writes_to_60_64);
        EXPECT_EQ(status_reads, c.ready_reads + 65536);
        EXPECT_GE(m.clock.now() - start, microseconds(65536));  // every read is a bus cycle
        // The switch itself still runs after a timeout: two reads and two writes of port 70h.
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const Access& a) { return a.port == 0x70; }), 4);
        EXPECT_TRUE(m.interrupts_enabled());
        // The lambda refers to locals of this pass, so it must not stay in place beyond it.
        ports.override_read = nullptr;
    }
}

TEST(FlatModeMemoryManager, AnEmmDeviceEndsTheProgramWithTheBoxAndCodeOne) {
    TempDir drive;
    Machine m(MachineConfig{.drive = drive.path(), .emm = true});
    ConsoleCapture console;
    m.set_host(&console);
    DosLog dos(m);
    EXPECT_EQ(exit_code_of([&] { enter_flat_mode(m); }), 1) << "went on under a memory manager";
    // Open, IOCTL, print string, terminate. The IOCTL call comes in between because a successful
    // open alone does not tell a device from a file.
    EXPECT_EQ(dos.functions(), (std::vector<uint8_t>{0x3D, 0x44, 0x09, 0x4C}));
    EXPECT_FALSE(m.keyboard.a20_enabled());  // nothing after the check ran

    std::string rule;
    // Appended piece by piece since the line character takes several bytes in UTF-8 and does not
    // fit in one char.
    for (int i = 0; i < 69; ++i) rule += "─";
    const char* texts[] = {
        "This program uses the Orvexa Memory Management System.",
        "Since our memory management routines take advance of the new",
        "features of 80386+ processors' Protected Mode, they can only be",
        "run if no other protected mode application or driver is running.",
        "You are currently running an EMM which is a Protected Mode",
        "application.",
    };
    std::string expected = rule + "\r\n";
    for (const char* t : texts) {
        std::string line = std::string("  ") + t;
        // The texts are plain ASCII, so 69 bytes are also 69 columns, the width of the rule.
        line.resize(69, ' ');
        expected += line + "\r\n";
    }
    expected += rule + "\r\n";
    EXPECT_EQ(console.text, expected);
}

TEST(FlatModeMemoryManager, APlainFileOfThatNameIsClosedAndLoadingGoesOn) {
    TempDir drive;
    drive.write("EMMXXXX0", "not a driver");
    struct Case { const char* what; bool file; std::vector<uint8_t> calls; };
    for (const Case& c : {Case{"a plain file", true, {0x3D, 0x44, 0x3E}}, Case{"nothing of that name", false, {0x3D}}}) {
        SCOPED_TRACE(c.what);
        TempDir empty;
        // A new machine for each case, so that the A20 gate starts closed and the check below
        // proves this call opened it.
        Machine m(MachineConfig{.drive = c.file ? drive.path() : empty.path()});
        DosLog dos(m);
        enter_flat_mode(m);
        EXPECT_EQ(dos.functions(), c.calls);
        EXPECT_EQ(m.dos.files().open_count(), 0u);
        EXPECT_TRUE(m.keyboard.a20_enabled());
    }
}

}  // namespace
