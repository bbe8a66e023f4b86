#include "output/detection.h"

#include <array>
#include <string>

#include "data/program_calls.h"
#include "data/program_image.h"
#include "platform/dos_requests.h"
#include "output/sound_system.h"

namespace melovra {

namespace {

using platform::FarPtr;
using platform::Machine;
using platform::Registers;

// Card ports, from the base port.
constexpr uint16_t mixer_index = 0x4, mixer_data = 0x5, dsp_reset = 0x6, dsp_read = 0xA, dsp_write = 0xC, dsp_status = 0xE;
constexpr uint8_t dsp_ready = 0xAA;
constexpr uint8_t master_volume = 0x22;
constexpr uint8_t mixer_test_value = 0xF3;

constexpr std::array<uint16_t, 6> candidate_ports = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
struct ProbeLine {
    uint8_t vector, line;
};
constexpr std::array<ProbeLine, 4> probe_lines = {{{0x0F, 7}, {0x0D, 5}, {0x0B, 3}, {0x0A, 2}}};
// Lines 2, 3, 5 and 7 enabled, 0, 1, 4 and 6 as they were.
constexpr uint8_t probe_mask = 0x53;
constexpr int status_reads = 1000;

// The real card's waits have no limit; a card that stops answering must not
// hang the program, so each wait gives up after a generous time and the card
// is then treated as absent.
constexpr int dsp_write_wait_reads = 65536;      // about 65 ms of status reads
constexpr int version_wait_reads = 65536;
constexpr platform::Nanos event_wait_limit = platform::seconds(1);  // the probe waits 10 ms
// 200 passes of an empty LOOP on a 25 MHz 386 (11 clocks each).
constexpr platform::Nanos version_pause = platform::microseconds(88);
constexpr platform::Nanos flag_poll_time = platform::microseconds(2);

const std::string progress_mark = " \xFE ";
const std::string done_mark = " \xFB ";

struct CardSilent {};

class Detector {
public:
    explicit Detector(SoundSystem& sound) : m_(sound.machine), card_(sound.card) {}

    void run();

private:
    uint16_t port(uint16_t offset) const { return static_cast<uint16_t>(card_.sb_base_port + offset); }
    bool reset_answers(uint16_t base);
    void write_dsp(uint8_t value);
    uint8_t read_version_number();
    void show_version();
    void probe_irq();
    void ask_irq();
    void check_mixer();
    uint32_t probe_flag_address() const {
        return platform::linear(program_image::data_segment(m_), program_image::probe_wait_flag);
    }

    Machine& m_;
    CardSettings& card_;
};

bool Detector::reset_answers(uint16_t base) {
    m_.out8(static_cast<uint16_t>(base + dsp_reset), 1);
    for (int i = 0; i < 5; ++i) m_.in8(static_cast<uint16_t>(base + dsp_reset));  // the reset pulse's length
    m_.out8(static_cast<uint16_t>(base + dsp_reset), 0);
    for (int i = 0; i < status_reads; ++i) {
        if (m_.in8(static_cast<uint16_t>(base + dsp_status)) & 0x80) {
            return m_.in8(static_cast<uint16_t>(base + dsp_read)) == dsp_ready;
        }
    }
    return false;
}

void Detector::write_dsp(uint8_t value) {
    for (int i = 0; i < dsp_write_wait_reads; ++i) {
        if (!(m_.in8(port(dsp_write)) & 0x80)) {
            m_.out8(port(dsp_write), value);
            return;
        }
    }
    throw CardSilent{};
}

// The number is the read after the first that is not the ready byte.
uint8_t Detector::read_version_number() {
    for (int i = 0; i < version_wait_reads; ++i) {
        if (m_.in8(port(dsp_read)) != dsp_ready) return m_.in8(port(dsp_read));
    }
    throw CardSilent{};
}

void Detector::show_version() {
    bios_print(m_, progress_mark + "Detecting DSP version..." + std::string(14, ' ') + "\r");
    write_dsp(0xE1);
    const uint8_t major = read_version_number();
    m_.wait(version_pause);
    const uint8_t minor = read_version_number();
    m_.wait(version_pause);
    std::string version = "0.00";
    version[0] = static_cast<char>('0' + major % 10);
    version[2] = static_cast<char>('0' + minor / 10 % 10);
    version[3] = static_cast<char>('0' + minor % 10);
    bios_print(m_, done_mark + "DSP version detected is: " + version + "\r\n");
}

void Detector::probe_irq() {
    bios_print(m_, progress_mark + "Detecting IRQ..." + std::string(22, ' ') + "\r");
    std::array<FarPtr, probe_lines.size()> saved{};
    std::array<Machine::Code, probe_lines.size()> handlers;
    for (size_t i = 0; i < probe_lines.size(); ++i) {
        Registers r = dos::get_vector(probe_lines[i].vector);
        m_.int21(r);
        saved[i] = FarPtr{r.es, r.bx};
        const uint8_t line = probe_lines[i].line;
        handlers[i] = m_.install_code([this, line](Registers&) {
            card_.irq_number = line;
            m_.in8(port(dsp_status));
            m_.out8(0x20, platform::Pic::eoi);
        });
        Registers s = dos::set_vector(probe_lines[i].vector, handlers[i].address());
        m_.int21(s);
    }

    m_.cli();
    const uint8_t saved_mask = m_.in8(0x21);
    m_.out8(0x21, static_cast<uint8_t>(saved_mask & probe_mask));
    m_.sti();

    bool silent = false;
    try {
        // 40,000 Hz (time constant 231), one byte of silence, then the interrupt.
        for (const uint8_t b : std::array<uint8_t, 5>{0x40, 0xE7, 0x80, 0x01, 0x00}) write_dsp(b);
        const uint32_t flag = probe_flag_address();
        Registers cancel;
        cancel.ax = 0x8301;
        m_.interrupt(0x15, cancel);
        Registers start;
        start.ax = 0x8300;
        start.cx = 0;
        start.dx = 10000;  // microseconds
        start.es = program_image::data_segment(m_);
        start.bx = program_image::probe_wait_flag;
        m_.interrupt(0x15, start);
        const platform::Nanos give_up = m_.clock.now() + event_wait_limit;
        while (m_.memory.read16(flag) == 0) {
            if (m_.clock.now() >= give_up) throw CardSilent{};
            m_.wait(flag_poll_time);
        }
    } catch (const CardSilent&) {
        silent = true;
    }

    m_.cli();
    m_.out8(0x21, saved_mask);
    if (!silent) {
        try {
            write_dsp(0xD0);
        } catch (const CardSilent&) {
            silent = true;
        }
    }
    for (size_t i = 0; i < probe_lines.size(); ++i) {
        Registers r = dos::set_vector(probe_lines[i].vector, saved[i]);
        m_.int21(r);
    }
    m_.sti();
    if (silent) throw CardSilent{};
}

void Detector::ask_irq() {
    bios_print(m_, " ! DMA IRQ not detected. Please enter Your DMA IRQ (2, 3, 5, 7, 0 = 10)" + std::string(5, ' ') +
                       "\r\n   manually. We feel deeply sorry for the inconvenience. We're so stupid!" + std::string(3, ' ') +
                       "\r\n");
    while (card_.irq_number == 0) {
        const char c = static_cast<char>(bios_read_key(m_) & 0xFF);
        if (c == '2' || c == '3' || c == '5' || c == '7') card_.irq_number = static_cast<uint16_t>(c - '0');
        else if (c == '0') card_.irq_number = 10;
    }
}

void Detector::check_mixer() {
    bios_print(m_, progress_mark + "Detecting mixer chip..." + std::string(15, ' ') + "\r");
    m_.out8(port(mixer_index), master_volume);
    const uint8_t kept = m_.in8(port(mixer_data));
    m_.out8(port(mixer_index), master_volume);
    m_.out8(port(mixer_data), mixer_test_value);
    m_.out8(port(mixer_index), master_volume);
    if (m_.in8(port(mixer_data)) == mixer_test_value) {
        bios_print(m_, done_mark + "Soundblaster Pro card found" + std::string(11, ' ') + "\r\n");
        card_.stereo_shift = 1;
    } else {
        bios_print(m_, done_mark + "Soundblaster mono card found" + std::string(10, ' ') + "\r\n");
    }
    m_.out8(port(mixer_index), master_volume);
    m_.out8(port(mixer_data), kept);
}

void Detector::run() {
    card_ = CardSettings{.sb_base_port = 0, .irq_number = 0, .dma_channel = 1, .stereo_shift = 0};
    m_.memory.write16(probe_flag_address(), 0);
    const std::string no_card = done_mark + "Sorry, no soundblaster could be found!\r\n";

    bios_print(m_, progress_mark + "Searching for base address..." + std::string(9, ' ') + "\r");
    for (const uint16_t p : candidate_ports) {
        if (reset_answers(p)) {
            card_.sb_base_port = p;
            break;
        }
    }
    if (card_.sb_base_port == 0) {
        bios_print(m_, no_card);
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    bios_print(m_, done_mark + "Soundblaster base address found at " + "2" + hex[(card_.sb_base_port >> 4) & 0xF] + "0h\r\n");
    try {
        show_version();
        probe_irq();
    } catch (const CardSilent&) {
        card_ = CardSettings{};
        bios_print(m_, no_card);
        return;
    }
    if (card_.irq_number != 0) {
        bios_print(m_, done_mark + "IRQ detected OK. IRQ number is: " + static_cast<char>('0' + card_.irq_number) + "\r\n");
    } else {
        ask_irq();
    }
    check_mixer();
    bios_print(m_, " \xF9 Strike the 'any' key!");
    bios_read_key(m_);
}

}  // namespace

CardSettings card_settings_for(const platform::CardConfig& card) {
    return CardSettings{
        .sb_base_port = card.base_port,
        .irq_number = card.irq,
        .dma_channel = card.dma,
        .stereo_shift = static_cast<uint8_t>(card.model == platform::CardConfig::Model::sound_blaster_pro ? 1 : 0),
    };
}

void detect_sound_card(SoundSystem& sound) { Detector(sound).run(); }

}  // namespace melovra
