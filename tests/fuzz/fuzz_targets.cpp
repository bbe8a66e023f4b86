#include "fuzz/fuzz_targets.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "archive/redirector.h"
#include "compose/compile_score.h"
#include "compose/score_parser.h"
#include "host/keys/key_script.h"
#include "host/settings.h"
#include "import/mod_import.h"
#include "music/tune_writer.h"
#include "output/prime_sequencer.h"
#include "output/sound_system.h"
#include "pictures/picture_convert.h"
#include "pictures/pictures.h"
#include "pictures/png_io.h"
#include "pictures/rix_codec.h"
#include "platform/exits.h"
#include "render/offline_render.h"
#include "soundmem/arena.h"
#include "support/temp_dir.h"

namespace melovra::fuzz {

namespace {

constexpr uint32_t ticks_to_play = 300;

// A scratch folder of this process for the inputs that must be files,
// removed when the process ends.
const std::filesystem::path& scratch() {
    static const test_support::TempDir dir;
    return dir.path();
}

// Plays a tune image for a few hundred ticks with the sequencer alone, then
// renders two halves through the mixer and the card (mono or stereo by the
// image's first byte).
void play_image(std::span<const uint8_t> image) {
    if (image.size() > platform::Memory::size - arena_base - 0x20000) return;  // the loader refuses these
    if (image.size() < tune_layout::channel_count + 2) return;
    const uint16_t channels = static_cast<uint16_t>(image[tune_layout::channel_count] | (image[tune_layout::channel_count + 1] << 8));
    if (channels == 0 || channels > max_channels) return;  // the loader refuses these too
    {
        platform::Machine machine;
        SoundSystem sound(machine);
        place_tune_image(sound, image);
        sound.driver.output_rate = 22727;
        prime_sequencer(sound);
        for (uint32_t t = 0; t < ticks_to_play; ++t) run_unmixed_tick(sound);
    }
    const auto model = image[0] & 1 ? platform::CardConfig::Model::sound_blaster : platform::CardConfig::Model::sound_blaster_pro;
    OfflineRenderer renderer(model, scratch(), tune_image(image));
    std::vector<uint8_t> out;
    renderer.render_half(out);
    renderer.render_half(out);
}

void tune(std::span<const uint8_t> input) { play_image(input); }

void mod_import(std::span<const uint8_t> input) {
    std::vector<uint8_t> image;
    try {
        image = write_tune(import_mod(input).tune);
    } catch (const ImportError&) {
        return;
    } catch (const std::invalid_argument&) {
        return;
    }
    play_image(image);
}

// The input is the whole executable: install the redirector on it, then open,
// seek and read every name its directory holds.
void archive(std::span<const uint8_t> input) {
    test_support::write_bytes(scratch() / "MELOVRA!.EXE", input);
    platform::MachineConfig config;
    config.drive = scratch();
    config.card.reset();
    platform::Machine machine(config);
    Redirector redirector(machine);
    const platform::FarPtr name{0x2000, 0};
    machine.memory.write_block(platform::linear(name.segment, name.offset), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("MELOVRA!.EXE"), 13));
    try {
        redirector.install_redirector(name);
        for (uint16_t i = 0; i < redirector.entry_count; ++i) {
            platform::Registers open;  // the entry's own name, from the directory block
            open.ax = 0x3D02;
            open.ds = redirector.directory_block;
            open.dx = static_cast<uint16_t>(32 + i * 21u);
            machine.int21(open);
            if (open.carry) continue;
            const uint16_t handle = open.ax;
            for (const uint32_t position : {0u, 1000u, 0xFFFFFFFFu}) {
                platform::Registers seek;
                seek.ax = 0x4200;
                seek.bx = handle;
                seek.cx = static_cast<uint16_t>(position >> 16);
                seek.dx = static_cast<uint16_t>(position);
                machine.int21(seek);
                platform::Registers read;
                read.ax = 0x3F00;
                read.bx = handle;
                read.cx = 64000;
                read.ds = 0x3000;
                machine.int21(read);
            }
        }
        platform::Registers exit;
        exit.ax = 0x4C00;
        machine.int21(exit);
    } catch (const platform::ProgramExit&) {
    }
}

// A PNG goes through the converter; anything else is taken as a picture
// record: decoded as the converter reads it and, when that accepts it, shown
// and wiped as the program does.
void picture(std::span<const uint8_t> input) {
    static constexpr uint8_t png_signature[] = {0x89, 'P', 'N', 'G'};
    if (input.size() >= 4 && std::equal(std::begin(png_signature), std::end(png_signature), input.begin())) {
        test_support::write_bytes(scratch() / "in.png", input);
        try {
            (void)decode_rix(encode_rix(picture_from_image(read_png(scratch() / "in.png"))));
        } catch (const PngError&) {
        } catch (const PictureFormatError&) {
        }
        return;
    }
    try {
        (void)decode_rix(input);
    } catch (const PictureFormatError&) {
        return;  // a wipe takes 200 frames: spend them only on records the converter accepts
    }
    platform::Machine machine;
    PictureRecord record{};
    std::copy_n(input.begin(), std::min(input.size(), record.size()), record.begin());
    constexpr uint32_t at = 0x20000;
    machine.memory.write_block(at, record);
    Pictures pictures{machine, [] {}};
    pictures.show_picture(at);
    pictures.wipe_to_cover();
}

// The host's settings from outside: the input's first line as BLASTER, the
// rest as a key script, and the whole as every setting at once.
void settings(std::span<const uint8_t> input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const size_t newline = text.find('\n');
    const std::string_view first = text.substr(0, newline);
    const std::string_view rest = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    try {
        (void)host::parse_blaster(first);
    } catch (const host::SettingError&) {
    }
    try {
        (void)host::parse_key_script(rest);
    } catch (const host::KeyScriptError&) {
    }
    try {
        (void)host::parse_shots(first);
    } catch (const host::SettingError&) {
    }
    const std::string value(rest);
    const host::Environment env = [&](const char*) -> std::optional<std::string> { return value; };
    try {
        (void)host::parse_settings(env, scratch());
    } catch (const host::SettingError&) {
    }
}

// A score compiled, its instruments synthesised, and the tune played.
void score(std::span<const uint8_t> input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    std::vector<uint8_t> image;
    try {
        image = write_tune(compose::compile_score(compose::parse_score(text, "fuzz.score")));
    } catch (const compose::ScoreError&) {
        return;
    } catch (const std::invalid_argument&) {
        return;
    }
    play_image(image);
}

constexpr std::array<Target, 6> all = {{
    {"tune", &tune},
    {"mod_import", &mod_import},
    {"archive", &archive},
    {"picture", &picture},
    {"settings", &settings},
    {"score", &score},
}};

}  // namespace

std::span<const Target> targets() { return all; }

const Target* find_target(std::string_view name) {
    for (const Target& t : all) if (t.name == name) return &t;
    return nullptr;
}

}  // namespace melovra::fuzz
