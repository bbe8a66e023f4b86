/*
 * Each function fills a register set through the dos or bios helpers and raises the matching
 * interrupt on the machine; dos_print first copies its text into the data segment, because the DOS
 * call takes a far pointer.
 */
#include "data/program_calls.h"

#include <algorithm>

#include "data/program_image.h"
#include "platform/bios_requests.h"
#include "platform/dos_requests.h"
#include "platform/exits.h"

namespace melovra {

void dos_print(platform::Machine& m, std::string_view text) {
    const uint16_t ds = program_image::data_segment(m);
    // One byte is kept for the terminator: at most 3,839 of the buffer's 3,840 bytes hold text and
    // the rest is dropped, so nothing spills into the pictures at 0x1000.
    const size_t n = std::min<size_t>(text.size(), program_image::message_buffer_size - 1u);
    const uint32_t at = platform::linear(ds, program_image::message_buffer);
    for (size_t i = 0; i < n; ++i) m.memory.write8(at + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    // DOS stops at the first "$", so a text that contains one is printed only up to it.
    m.memory.write8(at + static_cast<uint32_t>(n), '$');
    platform::Registers r = dos::print_string(platform::FarPtr{ds, program_image::message_buffer});
    m.int21(r);
}

void dos_resize_program_block(platform::Machine& m, uint16_t paragraphs) {
    platform::Registers r = dos::resize(m.dos.psp_segment(), paragraphs);
    m.int21(r);
}

void dos_exit(platform::Machine& m, uint8_t code) {
    platform::Registers r = dos::exit(code);
    m.int21(r);
    // DOS never returns from 4Ch; a hook in front of it that did is a fault.
    throw platform::ProgramExit{code};
}

void bios_print(platform::Machine& m, std::string_view text) {
    for (const char c : text) {
        platform::Registers r = bios::teletype(static_cast<uint8_t>(c));
        m.interrupt(bios::video, r);
    }
}

void bios_set_mode(platform::Machine& m, uint8_t mode) {
    platform::Registers r = bios::set_mode(mode);
    m.interrupt(bios::video, r);
}

uint16_t bios_read_key(platform::Machine& m) {
    platform::Registers r = bios::read_key();
    m.interrupt(bios::keyboard, r);
    // The high byte is the scan code, which tells apart keys without a character, such as F1.
    return r.ax;
}

}  // namespace melovra
