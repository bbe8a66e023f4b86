#include "output/detection.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/program_calls.h"
#include "data/program_image.h"
#include "output/card_registers.h"
#include "output/sound_system.h"
#include "platform/bios_requests.h"
#include "platform/devices/pic.h"
#include "platform/dos_requests.h"

namespace melovra {

namespace {

using platform::FarPtr;
using platform::Machine;
using platform::Registers;

using platform::Pic;
using card::Dsp;

constexpr uint8_t mixer_test_value = 0xF3;

struct ProbeLine {
    uint8_t vector, line;
};
constexpr std::array<ProbeLine, 4> probe_lines = {{{0x0F, 7}, {0x0D, 5}, {0x0B, 3}, {0x0A, 2}}};
// Lines 2, 3, 5 and 7 enabled, 0, 1, 4 and 6 as they were.
constexpr uint8_t probe_mask = 0x53;
// 40,000 Hz (time constant 231), one byte of silence, then the interrupt.
constexpr std::array<uint8_t, 5> probe_bytes = {card::byte(Dsp::time_constant), 0xE7, card::byte(Dsp::silence), 0x01, 0x00};
constexpr int status_reads = 1000;

// The real card's waits have no limit; a card that stops answering must not
// hang the program, so each wait gives up after a generous time and the card
// is then treated as absent.
constexpr int dsp_write_wait_reads = 65536;      // about 65 ms of status reads
constexpr int version_wait_reads = 65536;
constexpr uint32_t probe_wait_micros = 10000;
constexpr platform::Nanos event_wait_limit = platform::seconds(1);  // the probe waits 10 ms
// 200 passes of an empty LOOP on a 25 MHz 386 (11 clocks each).
constexpr platform::Nanos version_pause = platform::microseconds(88);
constexpr platform::Nanos flag_poll_time = platform::microseconds(2);

const std::string progress_mark = " \xFE ";
const std::string done_mark = " \xFB ";
// Progress and result lines are padded with spaces to this many columns
// after their mark, so a result line covers the progress line it replaces;
// the two lines asking for the interrupt line are padded to 76 in all.
constexpr size_t line_column = 38;
constexpr size_t question_column = 76;

std::string padded(std::string_view text, size_t column = line_column) {
    std::string line(text);
    line.resize(std::max(column, line.size()), ' ');
    return line;
}

// The probe's hold on the machine: the four probe lines' vectors point at
// handlers that report their line, and the lines are unmasked at the master
// controller. The end puts the mask back with interrupts held off, then the
// vectors, and only then takes interrupts again, whatever the probe found.
// A run that stops inside the probe (the program's exit, the host's stop,
// unwinding through here) leaves the machine as it is: nothing runs on it
// afterwards, and a port or DOS call made while unwinding could throw again.
class ProbeLines {
public:
    ProbeLines(Machine& m, const std::function<void(uint8_t line)>& interrupted)
        : m_(m), exceptions_before_(std::uncaught_exceptions()) {
        for (size_t i = 0; i < probe_lines.size(); ++i) {
            Registers get = dos::get_vector(probe_lines[i].vector);
            m_.int21(get);
            saved_[i] = FarPtr{get.es, get.bx};
            const uint8_t line = probe_lines[i].line;
            handlers_[i] = m_.install_code([interrupted, line](Registers&) { interrupted(line); });
            Registers set = dos::set_vector(probe_lines[i].vector, handlers_[i].address());
            m_.int21(set);
        }
        m_.cli();
        saved_mask_ = m_.in8(Pic::master_mask_port);
        m_.out8(Pic::master_mask_port, static_cast<uint8_t>(saved_mask_ & probe_mask));
        m_.sti();
    }
    ~ProbeLines() {
        if (std::uncaught_exceptions() > exceptions_before_) return;
        restore_mask();
        for (size_t i = 0; i < probe_lines.size(); ++i) {
            Registers set = dos::set_vector(probe_lines[i].vector, saved_[i]);
            m_.int21(set);
        }
        m_.sti();
    }
    ProbeLines(const ProbeLines&) = delete;
    ProbeLines& operator=(const ProbeLines&) = delete;

    // Interrupts off and the mask as it was; they stay off until the end.
    void restore_mask() {
        if (mask_restored_) return;
        m_.cli();
        m_.out8(Pic::master_mask_port, saved_mask_);
        mask_restored_ = true;
    }

private:
    Machine& m_;
    int exceptions_before_;
    std::array<FarPtr, probe_lines.size()> saved_{};
    std::array<Machine::Code, probe_lines.size()> handlers_;
    uint8_t saved_mask_ = 0;
    bool mask_restored_ = false;
};

class Detector {
public:
    explicit Detector(SoundSystem& sound) : m_(sound.machine), card_(sound.card) {}

    void run();

private:
    uint16_t port(uint16_t offset) const { return static_cast<uint16_t>(card_.sb_base_port + offset); }
    bool reset_answers(uint16_t base);
    // False when the DSP stays busy.
    bool try_write_dsp(uint8_t value);
    // Nothing when the DSP gives no number.
    std::optional<uint8_t> read_version_number();
    // False when the DSP stops answering before it has told its version.
    bool show_version();
    // Whether the card answered the probe; card_.irq_number is the line it
    // interrupted on, or still 0.
    bool probe_irq();
    bool send_probe();
    bool wait_for_probe_flag();
    void ask_irq();
    void check_mixer();
    uint32_t probe_flag_address() const {
        return platform::linear(program_image::data_segment(m_), program_image::probe_wait_flag);
    }

    Machine& m_;
    CardSettings& card_;
};

bool Detector::reset_answers(uint16_t base) {
    const auto at = [base](uint16_t offset) { return static_cast<uint16_t>(base + offset); };
    m_.out8(at(card::dsp_reset_port), 1);
    for (int i = 0; i < 5; ++i) m_.in8(at(card::dsp_reset_port));  // the reset pulse's length
    m_.out8(at(card::dsp_reset_port), 0);
    for (int i = 0; i < status_reads; ++i) {
        if (m_.in8(at(card::dsp_status_port)) & card::status_bit) return m_.in8(at(card::dsp_read_port)) == card::dsp_ready;
    }
    return false;
}

bool Detector::try_write_dsp(uint8_t value) {
    for (int i = 0; i < dsp_write_wait_reads; ++i) {
        if (!(m_.in8(port(card::dsp_write_port)) & card::status_bit)) {
            m_.out8(port(card::dsp_write_port), value);
            return true;
        }
    }
    return false;
}

// The number is the read after the first that is not the ready byte.
std::optional<uint8_t> Detector::read_version_number() {
    for (int i = 0; i < version_wait_reads; ++i) {
        if (m_.in8(port(card::dsp_read_port)) != card::dsp_ready) return m_.in8(port(card::dsp_read_port));
    }
    return std::nullopt;
}

bool Detector::show_version() {
    bios_print(m_, progress_mark + padded("Detecting DSP version...") + "\r");
    if (!try_write_dsp(card::byte(Dsp::version))) return false;
    const std::optional<uint8_t> major = read_version_number();
    if (!major) return false;
    m_.wait(version_pause);
    const std::optional<uint8_t> minor = read_version_number();
    if (!minor) return false;
    m_.wait(version_pause);
    std::string version = "0.00";
    version[0] = static_cast<char>('0' + *major % 10);
    version[2] = static_cast<char>('0' + *minor / 10 % 10);
    version[3] = static_cast<char>('0' + *minor % 10);
    bios_print(m_, done_mark + "DSP version detected is: " + version + "\r\n");
    return true;
}

// Interrupts are held off from the mask's restore to the vectors'.
bool Detector::probe_irq() {
    bios_print(m_, progress_mark + padded("Detecting IRQ...") + "\r");
    ProbeLines lines(m_, [this](uint8_t line) {
        card_.irq_number = line;
        m_.in8(port(card::dsp_status_port));
        m_.out8(Pic::master_command_port, Pic::eoi);
    });
    bool answered = send_probe() && wait_for_probe_flag();
    lines.restore_mask();
    if (answered) answered = try_write_dsp(card::byte(Dsp::halt));
    return answered;
}

bool Detector::send_probe() {
    return std::all_of(probe_bytes.begin(), probe_bytes.end(), [this](uint8_t b) { return try_write_dsp(b); });
}

// The BIOS event wait of 10 ms sets the flag's bit 7 when it ends; the
// card's handler has set the line by then if the card interrupted.
bool Detector::wait_for_probe_flag() {
    const uint32_t flag = probe_flag_address();
    Registers cancel = bios::cancel_event_wait();
    m_.interrupt(bios::system, cancel);
    Registers start = bios::start_event_wait(probe_wait_micros,
                                             FarPtr{program_image::data_segment(m_), program_image::probe_wait_flag});
    m_.interrupt(bios::system, start);
    const platform::Nanos give_up = m_.clock.now() + event_wait_limit;
    while (m_.memory.read16(flag) == 0) {
        if (m_.clock.now() >= give_up) return false;
        m_.wait(flag_poll_time);
    }
    return true;
}

void Detector::ask_irq() {
    bios_print(m_, padded(" ! DMA IRQ not detected. Please enter Your DMA IRQ (2, 3, 5, 7, 0 = 10)", question_column) + "\r\n" +
                       padded("   manually. We feel deeply sorry for the inconvenience. We're so stupid!", question_column) + "\r\n");
    while (card_.irq_number == 0) {
        const char c = static_cast<char>(bios_read_key(m_) & 0xFF);
        if (c == '2' || c == '3' || c == '5' || c == '7') card_.irq_number = static_cast<uint16_t>(c - '0');
        else if (c == '0') card_.irq_number = 10;
    }
}

void Detector::check_mixer() {
    bios_print(m_, progress_mark + padded("Detecting mixer chip...") + "\r");
    const uint16_t index = port(card::mixer_index_port), data = port(card::mixer_data_port);
    m_.out8(index, card::mixer_master_volume);
    const uint8_t kept = m_.in8(data);
    m_.out8(index, card::mixer_master_volume);
    m_.out8(data, mixer_test_value);
    m_.out8(index, card::mixer_master_volume);
    if (m_.in8(data) == mixer_test_value) {
        bios_print(m_, done_mark + padded("Soundblaster Pro card found") + "\r\n");
        card_.stereo_shift = 1;
    } else {
        bios_print(m_, done_mark + padded("Soundblaster mono card found") + "\r\n");
    }
    m_.out8(index, card::mixer_master_volume);
    m_.out8(data, kept);
}

void Detector::run() {
    card_ = CardSettings{.sb_base_port = 0, .irq_number = 0, .dma_channel = 1, .stereo_shift = 0};
    m_.memory.write16(probe_flag_address(), 0);
    const std::string no_card = done_mark + "Sorry, no soundblaster could be found!\r\n";

    bios_print(m_, progress_mark + padded("Searching for base address...") + "\r");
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
    if (!show_version() || !probe_irq()) {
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
