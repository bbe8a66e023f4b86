/*
 * Loads a picture's palette and reveals its pixels, or covers the screen, two rows per frame. Both
 * effects pass a row-drawing function to the shared wipe loop, which handles the retrace waits and
 * the sound rendering.
 */
#include "pictures/pictures.h"

#include "platform/machine.h"

namespace melovra {

using platform::Vga;

namespace {

constexpr uint32_t row_bytes = picture_layout::width;
constexpr uint32_t row_words = row_bytes / 2;
// The colour in both bytes, 0xE5E5, so one word write covers two pixels.
constexpr uint16_t cover_word = cover_colour << 8 | cover_colour;

constexpr uint32_t screen_row(uint8_t row) { return Vga::graphics_base + row_bytes * row; }

}  // namespace

void Pictures::wait_retrace_end() { machine.poll8(Vga::input_status_port, Vga::status_vertical_retrace, 0); }

void Pictures::wait_retrace_start() {
    machine.poll8(Vga::input_status_port, Vga::status_vertical_retrace, Vga::status_vertical_retrace);
}

void Pictures::show_picture(uint32_t picture) {
    // The whole palette at once, without waiting for a retrace: the screen is
    // covered in colour 0xE5, which is black in every palette.
    machine.out8(Vga::dac_write_index_port, 0);
    // The DAC moves to its next entry after every third byte, so the index set once serves all 768
    // writes.
    for (uint32_t i = 0; i < picture_layout::palette_size; ++i)
        machine.out8(Vga::dac_data_port, machine.memory.read8(picture + picture_layout::palette_offset + i));

    const uint32_t pixels = picture + picture_layout::pixels_offset;
    wipe([&](uint8_t row) {
        const uint32_t from = pixels + row_bytes * row;
        for (uint32_t w = 0; w < row_words; ++w)
            machine.memory.write16(screen_row(row) + 2 * w, machine.memory.read16(from + 2 * w));
    });
}

void Pictures::wipe_to_cover() {
    wipe([&](uint8_t row) {
        for (uint32_t w = 0; w < row_words; ++w) machine.memory.write16(screen_row(row) + 2 * w, cover_word);
    });
}

void Pictures::wipe(const std::function<void(uint8_t row)>& draw_row) {
    // Frame 0 draws rows 0 and 199, frame 99 rows 198 and 1: each row is drawn once.
    for (uint8_t k = 0; k < wipe_frames; ++k) {
        // Without this wait, drawing that ended inside a retrace would let the next frame start in
        // that same retrace.
        wait_retrace_end();
        render_step();
        wait_retrace_start();
        const WipeRows rows = wipe_rows(k);
        draw_row(rows.first);
        draw_row(rows.second);
    }
}

}  // namespace melovra
