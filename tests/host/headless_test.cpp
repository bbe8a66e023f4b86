/*
 * Runs small programs, written as callables on a Machine, through run_headless and checks the
 * Outcome, the console text and the capture files. Key events come from a script and time is the
 * machine's own clock, so arrival times and whole files can be compared exactly. A program ends by
 * returning, by a DOS exit or by an exception, and run_headless turns these into a status and
 * message. A capture that cannot be opened is different: its exception reaches the caller.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/capture/capture_error.h"
#include "host/exit_status.h"
#include "host/headless.h"
#include "platform/exits.h"
#include "platform/machine.h"
#include "support/files.h"
#include "support/temp_dir.h"

using namespace melovra::host;
using namespace melovra::platform;
using melovra::test_support::read_bytes;
using melovra::test_support::TempDir;

namespace {

Settings headless_settings(const char* keys = "") {
    Settings s;
    s.host = HostKind::headless;
    s.keys = parse_key_script(keys);
    return s;
}

// Rewinds first, since the stream stands at its end after the run has written to it. The int keeps
// EOF apart from a byte of FFh.
std::string text_of(std::FILE* f) {
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

// DOS function 4Ch ends the program with the code in AL, so code 2 is AX = 4C02h.
void dos_exit(Machine& m, uint8_t code) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x4C00 | code);
    m.int21(r);
}

// BIOS function 0 of interrupt 16h waits for a key press and returns the scan code in AH and the
// character in AL.
Registers read_key(Machine& m) {
    Registers r;
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    return r;
}

}  // namespace

TEST(HeadlessHost, ScriptedScanCodesReachThePortAtTheirFrames) {
    struct Change {
        int64_t at;
        uint8_t value;
    };
    std::vector<Change> changes;
    const auto program = [&](Machine& m) {
        // Setting bit 1 of the interrupt mask holds back IRQ 1, the keyboard's. The OR leaves the
        // other masks as they were.
        m.out8(0x21, static_cast<uint8_t>(m.in8(0x21) | 0x02));  // the port is ours, as the control loop has it
        uint8_t last = 0;
        while (m.clock.now() < frame_start(12)) {
            const uint8_t v = m.in8(KeyboardController::data_port);
            // Only a change of value is recorded, so a byte that stays at the port over many polls
            // counts once.
            if (v != last) changes.push_back({m.clock.now().count, v});
            last = v;
            m.wait(microseconds(99));
        }
    };
    const auto outcome = run_headless(headless_settings("+3 F1 +5 down:Esc +1 up:Esc"), program);
    EXPECT_EQ(outcome.status, 0);
    // The waits add up to frames 3, 8 and 9. F1 has no down: or up:, so its release follows by
    // itself two frames after the press, at frame 5.
    const std::vector<std::pair<uint64_t, uint8_t>> expected = {{3, 0x3B}, {5, 0xBB}, {8, 0x01}, {9, 0x81}};
    ASSERT_EQ(changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto due = frame_start(expected[i].first).count;
        EXPECT_EQ(changes[i].value, expected[i].second) << i;
        EXPECT_GE(changes[i].at, due) << i;
        // The poll waits 99 µs between reads, and the bound of 101 µs leaves 2 µs for the rest of
        // the loop.
        EXPECT_LE(changes[i].at, due + 101'000) << i;  // one poll later at most
    }
}

TEST(HeadlessHost, AKeyWaitWithNoPressLeftEndsTheRun) {
    Registers got;
    Nanos got_at{};
    const auto program = [&](Machine& m) {
        got = read_key(m);
        got_at = m.clock.now();
        read_key(m);  // the script has only the release of A left
        ADD_FAILURE() << "the second key wait returned";
    };
    const auto outcome = run_headless(headless_settings("+5 A"), program);
    EXPECT_EQ(outcome.status, exit_status::script_ended);
    EXPECT_NE(outcome.message.find("MELOVRA_KEYS"), std::string::npos) << outcome.message;
    // 1Eh is the scan code of A and 61h is a lower-case "a", as no shift key is down.
    EXPECT_EQ(got.ax, 0x1E61);
    EXPECT_GE(got_at, frame_start(5));
    EXPECT_LT(got_at, frame_start(5) + milliseconds(2));

    // With an empty script the very first key wait ends the run.
    EXPECT_EQ(run_headless(headless_settings(), [](Machine& m) { read_key(m); }).status, exit_status::script_ended);
}

TEST(HeadlessHost, VirtualTimeLimitEndsTheRunExactlyThere) {
    Settings s = headless_settings();
    s.max_time = seconds(2);
    Nanos stopped_at{};
    const auto outcome = run_headless(s, [&](Machine& m) {
        try {
            // Steps of 7 ms do not divide 2 s: 285 of them reach 1995 ms, so the limit falls
            // inside the next one. The stop must come at 2000 ms, not at 2002.
            for (;;) m.idle(milliseconds(7));
        } catch (const HostStop&) {
            stopped_at = m.clock.now();
            // The stop has to go on to run_headless, which makes the status and message out of it.
            throw;
        }
    });
    EXPECT_EQ(outcome.status, exit_status::script_ended);
    EXPECT_NE(outcome.message.find("MELOVRA_MAX_SECONDS"), std::string::npos) << outcome.message;
    EXPECT_EQ(stopped_at, seconds(2));
}

TEST(HeadlessHost, HowARunEndsBecomesTheExitStatus) {
    struct Case {
        Program program;
        int status;
        std::string message;
    };
    // The exit code passes through unchanged up to 255, a plain return counts as 0, and a
    // CaptureError thrown during the run becomes a status with its text as the message.
    const std::vector<Case> cases = {
        {[](Machine& m) { dos_exit(m, 0); }, 0, ""},
        {[](Machine& m) { dos_exit(m, 1); }, 1, ""},
        {[](Machine& m) { dos_exit(m, 2); }, 2, ""},
        {[](Machine& m) { dos_exit(m, 255); }, 255, ""},
        {[](Machine&) {}, 0, ""},
        {[](Machine&) { throw HostStop{exit_status::window_closed, ""}; }, 0, ""},
        {[](Machine&) { throw CaptureError("disk full"); }, exit_status::capture_failed, "disk full"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto outcome = run_headless(headless_settings(), cases[i].program);
        EXPECT_EQ(outcome.status, cases[i].status) << "case " << i;
        EXPECT_EQ(outcome.message, cases[i].message) << "case " << i;
    }
}

// The console ends on a line of its own, whatever the program printed last;
// what it printed is kept as it was.
TEST(HeadlessHost, ConsoleOutputEndsWithANewline) {
    // Returns a program that prints through BIOS teletype output, function 0Eh of interrupt 10h.
    // The text is captured by value because the program runs after this call has returned.
    const auto print = [](std::string text, int exit_code) {
        return [text, exit_code](Machine& m) {
            for (const char c : text) {
                Registers r;
                // The cast to uint8_t comes first: a negative char would otherwise be
                // sign-extended and overwrite the 0Eh in the high byte.
                r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
                m.interrupt(0x10, r);
            }
            if (exit_code >= 0) dos_exit(m, static_cast<uint8_t>(exit_code));
            throw HostStop{exit_status::script_ended, "stopped"};
        };
    };
    const struct {
        std::string printed;
        int exit_code;  // -1: the host stops the run
        std::string console;
    } cases[] = {
        {"Strike the key!", 0, "Strike the key!\n"},
        {"a line\r\n", 0, "a line\r\n"},
        {"", 0, ""},
        {"waiting", -1, "waiting\n"},
    };
    for (const auto& c : cases) {
        std::FILE* console = std::tmpfile();
        ASSERT_NE(console, nullptr);
        run_headless(headless_settings(), print(c.printed, c.exit_code), console);
        EXPECT_EQ(text_of(console), c.console) << c.printed;
        std::fclose(console);
    }
}

// A program that draws, prints and plays something different every frame:
// a pixel and a DAC entry through the VGA, bytes handed on as the card would.
void busy_program(Machine& m) {
    Registers r;
    // Mode 13h, 320 by 200 in 256 colours, must be set before the pixel writes below.
    r.ax = 0x0013;
    m.interrupt(0x10, r);
    for (const char c : std::string("MELOVRA \xFE ok\r\n")) {
        r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
        m.interrupt(0x10, r);
    }
    for (uint64_t n = 0; n < 40; ++n) {
        // The pieces are 397, 398 and 399 bytes long in turn, and piece 1 starts with the byte 31.
        // The WAV check in the capture test repeats this formula, so the two must change together.
        std::vector<uint8_t> bytes(397 + n % 3);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(n * 31 + i);
        m.host().audio_output(bytes, 22'727, 2);
        // A step of 321 goes one row down and one pixel right, so the pixels form a diagonal. The
        // last offset, 39 * 321 = 12519, is still inside the 64000-byte picture.
        m.memory.write8(Vga::graphics_base + static_cast<uint32_t>(n * 321), static_cast<uint8_t>(n));
        // The index must be written before the three colour parts that follow it. The largest part
        // is 39 + 2 = 41, within the DAC's six bits.
        m.out8(Vga::dac_write_index_port, static_cast<uint8_t>(n));
        for (int c = 0; c < 3; ++c) m.out8(Vga::dac_data_port, static_cast<uint8_t>(n + c));
        // Waits only for what is left until the next retrace, so the time spent on the writes does
        // not add up from frame to frame.
        m.idle(Vga::retrace_start(n + 1) - m.clock.now());
    }
    dos_exit(m, 0);
}

TEST(HeadlessHost, SameSettingsGiveByteIdenticalCaptures) {
    TempDir dir;
    std::vector<std::vector<uint8_t>> wavs, shots;
    for (const char* run : {"a", "b"}) {
        Settings s = headless_settings("+5 F1");
        s.wav = dir.path() / (std::string(run) + ".wav");
        s.shots = ShotPlan{dir.path() / run, {0, 17, 39}};
        std::FILE* console = std::tmpfile();
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(run_headless(s, busy_program, console).status, 0);
        // Byte FEh of code page 437 comes out as the UTF-8 form of ■, and the line already ends in
        // a newline, so none is added.
        EXPECT_EQ(text_of(console), "MELOVRA ■ ok\r\n");
        std::fclose(console);
        wavs.push_back(read_bytes(*s.wav));
        for (const uint64_t f : s.shots->frames) shots.push_back(read_bytes(s.shots->directory / Capture::shot_name(f)));
    }
    EXPECT_EQ(wavs[0], wavs[1]);
    // The shots were pushed run by run, three each, so shot i of the first run is compared with i
    // + 3 of the second.
    EXPECT_EQ(shots[0], shots[3]);
    EXPECT_EQ(shots[1], shots[4]);
    EXPECT_EQ(shots[2], shots[5]);
    // Two runs of a blank or frozen picture would agree as well; this shows that the picture does
    // change between frames 0 and 17.
    EXPECT_NE(shots[0], shots[1]);

    // The WAV holds exactly the bytes the card handed over, in order.
    std::vector<uint8_t> played;
    for (uint64_t n = 0; n < 40; ++n) {
        for (size_t i = 0; i < 397 + n % 3; ++i) played.push_back(static_cast<uint8_t>(n * 31 + i));
    }
    // The sound data is expected after a 44-byte header. The size must be asserted first, since
    // the iterators below would otherwise run past the end.
    ASSERT_GE(wavs[0].size(), 44 + played.size());
    EXPECT_EQ(std::vector<uint8_t>(wavs[0].begin() + 44, wavs[0].begin() + 44 + static_cast<long>(played.size())), played);
}

TEST(HeadlessHost, ACaptureThatCannotBeOpenedFailsBeforeTheRun) {
    TempDir dir;
    Settings s = headless_settings();
    // The directory "missing" is not created, so the file cannot be opened.
    s.wav = dir.path() / "missing" / "out.wav";
    bool ran = false;
    EXPECT_THROW(run_headless(s, [&](Machine&) { ran = true; }), CaptureError);
    EXPECT_FALSE(ran);
}
