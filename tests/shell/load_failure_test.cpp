// A tune that cannot be loaded at a tune switch ends the program with a line
// that must be seen: on the screen in text mode, with the keyboard line
// unmasked again, as after the DMA buffer's boxes, and on the console.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "data/file_name_table.h"
#include "host/headless.h"
#include "host/keys/key_script.h"
#include "output/tunes.h"
#include "platform/devices/vga.h"
#include "platform/machine.h"
#include "shell/shell.h"
#include "support/temp_dir.h"

namespace melovra::shell_test {
namespace {

// MELOVRA!.EXE as the redirector reads it, F2's tune cut to its first bytes.
std::vector<uint8_t> executable_with_a_cut_tune() {
    constexpr uint32_t image = 512;
    std::vector<uint8_t> bytes(image, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[4] = 1;  // one full page
    std::vector<ArchiveFile> tunes;
    for (uint8_t slot = 0; slot < tune_slots; ++slot) tunes.push_back({std::string(file_names[slot]), test::busy_tune(4)});
    tunes[1].bytes.resize(100);
    const auto archive = build_archive(tunes, image);
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    return bytes;
}

std::string screen_text(const platform::Machine& machine) {
    std::string text;
    for (uint32_t cell = 0; cell < 80 * 25; ++cell) text += static_cast<char>(machine.memory.read8(platform::Vga::text_base + 2 * cell));
    return text;
}

TEST(TuneSwitch, ALoadThatFailsShowsItsLineOnTheTextScreen) {
    test_support::TempDir drive;
    drive.write(file_names[executable_slot], executable_with_a_cut_tune());
    host::Settings settings;
    settings.host = host::HostKind::headless;
    settings.machine.drive = drive.path();
    settings.keys = host::parse_key_script("+70 Space +200 F2");
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);

    platform::Machine machine(settings.machine);
    host::HeadlessHost host(settings, console);
    const host::Outcome outcome = host::run_on(host, machine, shell::run_shell);
    EXPECT_EQ(outcome.status, 1) << outcome.message;

    const std::string line = "The tune file MORBRAIN.QSX is too short to be a tune.";
    EXPECT_EQ(machine.vga.mode(), 0x03);
    EXPECT_NE(screen_text(machine).find(line), std::string::npos) << screen_text(machine);
    EXPECT_EQ(machine.in8(0x21) & shell::keyboard_mask_bit, 0);
    std::string shown;
    std::rewind(console);
    for (int c; (c = std::fgetc(console)) != EOF;) shown += static_cast<char>(c);
    std::fclose(console);
    EXPECT_NE(shown.find(line + "\r\n"), std::string::npos) << shown;
}

}  // namespace
}  // namespace melovra::shell_test
