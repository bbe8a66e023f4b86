#pragma once
// The program's entry and its only thread of control: start-up in a fixed
// order, the control loop once per video frame (render what is due, meet the
// retrace, read one scan code from the keyboard controller, dispatch it),
// tune and picture switching, and the quit sequence.
#include <cstdint>

#include "archive/redirector.h"
#include "data/pictures.h"
#include "output/sound_system.h"
#include "pictures/pictures.h"
#include "platform/machine.h"

namespace melovra::shell {

// current_picture: the index of the picture on screen. 2 never occurs: F9 is
// no picture key.
inline constexpr uint8_t f7_picture = 0;
inline constexpr uint8_t f8_picture = 1;
inline constexpr uint8_t f10_picture = 3;
inline constexpr uint8_t title_picture = 0xFF;

// Scan codes (set 1) the dispatch knows.
inline constexpr uint8_t scan_esc = 0x01;
inline constexpr uint8_t scan_f1 = 0x3B;
inline constexpr uint8_t scan_f6 = 0x40;
inline constexpr uint8_t scan_f7 = 0x41;
inline constexpr uint8_t scan_f8 = 0x42;
inline constexpr uint8_t scan_f10 = 0x44;

// The master interrupt controller's mask bit of the keyboard line (IRQ 1).
inline constexpr uint8_t keyboard_mask_bit = 0x02;

struct Shell {
    explicit Shell(platform::Machine& m) : machine(m) {}
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    platform::Machine& machine;
    SoundSystem sound{machine};
    Redirector redirector{machine};
    Pictures pictures{machine, [this] { sound.mixer.render_step(); }};
    // Where the load image holds the four pictures.
    PictureAddresses picture_addresses{};

    uint8_t saved_pic_mask = 0;  // port 21h as it was before the keyboard line was masked
    uint8_t current_tune = 0;    // slot 0..5 playing
    uint8_t current_picture = title_picture;

    // Start-up, then the control loop until the quit's DOS exit.
    [[noreturn]] void run();

    // What the DOS loader has done before the first instruction runs: the
    // load image, with the file-name table and the pictures, in memory.
    void load_image();
    void start_up();
    [[noreturn]] void control_loop();
    // One byte read from the keyboard controller, compared in the table's
    // order; every other byte, releases among them, does nothing.
    void dispatch(uint8_t scan_code);
    void switch_tune(uint8_t slot);
    void switch_picture(uint8_t picture);
    void escape();
    [[noreturn]] void quit();

private:
    void set_misc_output_polarity();
    void set_border();
    void mask_keyboard();
    void leave_for_message();
    void show(uint8_t picture);
};

// Runs the program on `machine`. It ends with the DOS exit
// (platform::ProgramExit) or a host stop; it does not return.
[[noreturn]] void run_shell(platform::Machine& machine);

}  // namespace melovra::shell
