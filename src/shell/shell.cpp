#include "shell/shell.h"

#include "data/file_name_table.h"
#include "data/program_calls.h"
#include "data/program_image.h"
#include "output/detection.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/pic.h"
#include "platform/devices/vga.h"
#include "shell/start_up.h"
#include "soundmem/tune_loader.h"

namespace melovra::shell {

using platform::Pic;
using platform::Vga;

namespace {

constexpr uint8_t graphics_mode = 0x13;      // 320×200, 256 colours
constexpr uint8_t text_mode = 0x03;          // 80×25 text
// Misc output bits 7 and 6: both sync polarities negative, the pair of the
// 480-line modes. The clock select stays, so the frame rate is mode 13h's.
constexpr uint8_t sync_polarities = 0xC0;

PictureId picture_id(uint8_t picture) {
    switch (picture) {
    case f7_picture: return PictureId::f7;
    case f8_picture: return PictureId::f8;
    case f10_picture: return PictureId::f10;
    default: return PictureId::title;
    }
}

}  // namespace

void Shell::run() {
    load_image();
    start_up();
    control_loop();
}

void Shell::load_image() {
    write_file_name_table(machine);
    const uint32_t image = platform::linear(program_image::data_segment(machine), program_image::pictures);
    picture_addresses = place_pictures(machine.memory, image, embedded_pictures());
}

// In this order: the card is found while the screen is still in text mode;
// the first tune comes through the redirector; the mask is read only after
// start_playback has unmasked the card's line.
void Shell::start_up() {
    // The 300,000 bytes kept from the PSP hold the load image. The output
    // settings stored with the resize are read by nothing before
    // start_playback.
    prepare_sound(sound);
    detect_sound_card(sound);
    redirector.install_redirector(file_name(machine, executable_slot));
    load_tune(sound.machine, sound.arena, file_name(machine, current_tune), 0);
    bios_set_mode(machine, graphics_mode);
    set_misc_output_polarity();
    set_border();
    sound.driver.start_playback();
    mask_keyboard();
    show(current_picture);
}

void Shell::set_misc_output_polarity() {
    const uint8_t misc = machine.in8(Vga::misc_read_port);
    machine.out8(Vga::misc_write_port, static_cast<uint8_t>(misc | sync_polarities));
}

// The overscan register is reached with the palette address source bit
// clear, which blanks the display; the last write sets the bit again.
void Shell::set_border() {
    machine.in8(Vga::input_status_port);  // flip-flop to "index"
    machine.out8(Vga::attribute_port, Vga::overscan_register);
    machine.out8(Vga::attribute_port, cover_colour);
    machine.out8(Vga::attribute_port, Vga::palette_address_source);
}

// Read after start_playback, so the saved mask already holds the card's line
// as the driver unmasked it. From here to the quit no handler takes the scan
// codes away from the control loop.
void Shell::mask_keyboard() {
    saved_pic_mask = machine.in8(Pic::master_mask_port);
    machine.out8(Pic::master_mask_port, static_cast<uint8_t>(saved_pic_mask | keyboard_mask_bit));
}

void Shell::control_loop() {
    for (;;) {
        pictures.wait_retrace_end();
        sound.mixer.render_step();
        pictures.wait_retrace_start();
        // Whether or not a new byte has arrived: the latch repeats the last.
        dispatch(machine.in8(platform::KeyboardController::data_port));
    }
}

void Shell::dispatch(uint8_t scan_code) {
    if (scan_code >= scan_f1 && scan_code <= scan_f6) {
        switch_tune(static_cast<uint8_t>(scan_code - scan_f1));
    } else if (scan_code == scan_f7) {
        switch_picture(f7_picture);
    } else if (scan_code == scan_f8) {
        switch_picture(f8_picture);
    } else if (scan_code == scan_f10) {
        switch_picture(f10_picture);
    } else if (scan_code == scan_esc) {
        escape();
    }
}

// No render_step runs between the stop and the start, and no key is read
// while the tune loads. A load that fails ends the program with a line,
// which must reach the screen.
void Shell::switch_tune(uint8_t slot) {
    if (slot == current_tune) return;
    current_tune = slot;
    sound.driver.stop_playback();
    load_tune(sound.machine, sound.arena, file_name(machine, slot), 0, [this] { leave_for_message(); });
    sound.driver.start_playback();
}

// As before the DMA buffer's boxes: text mode, and the keyboard line given
// back to the BIOS, so the message is seen and the prompt after it answers.
void Shell::leave_for_message() {
    machine.out8(Pic::master_mask_port, saved_pic_mask);
    bios_set_mode(machine, text_mode);
}

// Both wipes render every frame, so the tune plays on without a gap.
void Shell::switch_picture(uint8_t picture) {
    if (picture == current_picture) return;
    current_picture = picture;
    pictures.wipe_to_cover();
    show(picture);
}

void Shell::escape() {
    if (current_picture != title_picture) {
        switch_picture(title_picture);
        return;
    }
    quit();
}

// The music is heard while the screen is covered; playback stops only
// after, so render_step never runs on a stopped driver.
void Shell::quit() {
    pictures.wipe_to_cover();
    machine.out8(Pic::master_mask_port, saved_pic_mask);
    sound.driver.stop_playback();
    bios_set_mode(machine, text_mode);
    // Through the redirector, which puts the DOS vector back, closes the
    // executable and frees its directory first.
    dos_exit(machine, 0);
}

void Shell::show(uint8_t picture) { pictures.show_picture(address_of(picture_addresses, picture_id(picture))); }

void run_shell(platform::Machine& machine) {
    Shell shell(machine);
    shell.run();
}

}  // namespace melovra::shell
