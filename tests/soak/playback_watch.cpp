#include "soak/playback_watch.h"

#include <fmt/format.h>

#include <algorithm>

namespace melovra::soak {

namespace {

using platform::Nanos;
using platform::Registers;

constexpr uint8_t dos_vector = 0x21;
constexpr uint8_t set_vector_call = 0x25;
constexpr uint8_t silence = 0x80;
// The status query reads the half that plays, one behind the one rendered.
constexpr size_t status_halves_kept = 3;

// The PC/AT vector of an interrupt line: 8 + n on the master, 70h + n - 8 on
// the slave.
uint8_t vector_of_line(uint8_t irq) { return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8)); }

std::string milliseconds(Nanos t) { return fmt::format("{:.3f} ms", static_cast<double>(t.count) / 1e6); }

// The first byte at which two equally long runs differ, if any.
std::optional<size_t> first_difference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first;
    if (at == a.end()) return std::nullopt;
    return static_cast<size_t>(at - a.begin());
}

}  // namespace

PlaybackWatch::PlaybackWatch(shell::Shell& shell, const TuneFiles& tunes, Findings& findings, Nanos slack)
    : shell_(shell), machine_(shell.machine), tunes_(tunes), findings_(findings), slack_(slack),
      card_vector_(vector_of_line(machine_.config().card.value().irq)), idle_vector_(machine_.vector(card_vector_)),
      dos_next_(machine_.vector(dos_vector)),
      dos_hook_(machine_.install_code([this](Registers& r) { on_dos(r); })),
      block_end_hook_(machine_.install_code([this](Registers& r) { on_block_end(r); })) {
    machine_.set_vector(dos_vector, dos_hook_.address());
}

PlaybackWatch::~PlaybackWatch() {
    if (machine_.vector(dos_vector) == dos_hook_.address()) machine_.set_vector(dos_vector, dos_next_);
    if (machine_.vector(card_vector_) == block_end_hook_.address()) machine_.set_vector(card_vector_, driver_handler_);
}

uint16_t PlaybackWatch::blocks() const {
    return session_ ? static_cast<uint16_t>(shell_.sound.mixer.blocks_started - session_->first_block) : 0;
}

uint64_t PlaybackWatch::played_in_block() const {
    if (!session_ || blocks() == 0) return 0;
    return session_->card_bytes - uint64_t{blocks() - 1u} * session_->half_bytes;
}

const StatusSnapshot* PlaybackWatch::reference_status(uint16_t block, uint16_t position) const {
    if (!session_ || block == 0) return nullptr;
    const Session& s = *session_;
    if (block == 1) return snapshot_at(s.start_status, position);
    const uint64_t stream_half = block - 2u;
    if (stream_half < s.first_status_half || stream_half - s.first_status_half >= s.half_status.size()) return nullptr;
    return snapshot_at(s.half_status[stream_half - s.first_status_half], position);
}

// --- sessions ----------------------------------------------------------------

// The driver sets its line's vector twice a session, with interrupts held
// off both times: its handler after the DMA buffer is laid out and before
// the first block, the saved vector back once the card has been reset.
void PlaybackWatch::on_dos(Registers& r) {
    if (r.ah() != set_vector_call || r.al() != card_vector_) {
        machine_.call(dos_next_, r);
        return;
    }
    const platform::FarPtr to{r.ds, r.dx};
    if (to == idle_vector_) {
        if (session_) end_session();
        machine_.call(dos_next_, r);
        return;
    }
    machine_.call(dos_next_, r);
    // Detection takes the line for its probe before any playback: only the
    // driver has set its time constant by then.
    if (shell_.sound.driver.dsp_time_constant == 0) return;
    driver_handler_ = to;
    machine_.set_vector(card_vector_, block_end_hook_.address());
    begin_session();
}

void PlaybackWatch::begin_session() {
    SoundSystem& sound = shell_.sound;
    if (session_) note("a playback started while one was running");
    Session s;
    s.tune = shell_.current_tune;
    s.first_block = sound.mixer.blocks_started;
    s.half_bytes = uint32_t{half_frames} << sound.card.stereo_shift;
    s.block_began = machine_.clock.now();
    totals_.block_length = platform::microseconds(256 - sound.driver.dsp_time_constant) * s.half_bytes;

    // The first block plays what start_playback put into half 0.
    s.playing.resize(s.half_bytes);
    machine_.memory.read_block(sound.mixer.half_address(0), s.playing);
    if (!std::ranges::all_of(s.playing, [](uint8_t b) { return b == silence; })) {
        note(fmt::format("{}: the first block is not silence", file_names[s.tune]));
    }
    s.expected = s.playing;
    s.reference = std::make_unique<RenderStream>(machine_.config().card->model, std::filesystem::path{},
                                                 tune_image(tunes_[s.tune]), StopRule{});
    s.start_status = s.reference->sound().status.snapshots(0);
    if (s.reference->output_rate() != sound.driver.output_rate) {
        note(fmt::format("{}: the program plays at {} Hz, the reference render at {} Hz", file_names[s.tune],
                         sound.driver.output_rate, s.reference->output_rate()));
    }

    // Every tune switch frees the DMA block and the load buffer and takes a
    // DMA block again: DOS memory must come out as it was.
    const uint16_t largest = machine_.dos.memory().largest_free();
    if (totals_.sessions == 0) {
        totals_.largest_free = largest;
    } else if (largest != totals_.largest_free) {
        note(fmt::format("{}: the largest free DOS block is {} paragraphs, {} when the first tune started", file_names[s.tune],
                         largest, totals_.largest_free));
    }
    ++totals_.sessions;
    session_ = std::move(s);
}

void PlaybackWatch::end_session() {
    Session& s = *session_;
    const uint16_t k = blocks();
    look();
    if (s.interrupts + 1 != k) {
        note(fmt::format("{}: {} blocks started and {} end interrupts came before the stop", file_names[s.tune], k, s.interrupts));
    }
    // The block the stop cut short has played part of its half.
    if (s.card_bytes > uint64_t{k} * s.half_bytes || s.card_bytes < uint64_t{k - 1u} * s.half_bytes) {
        note(fmt::format("{}: the card played {} bytes in {} blocks of {}", file_names[s.tune], s.card_bytes, k, s.half_bytes));
    }
    totals_.blocks += k;
    session_.reset();
}

// --- blocks ------------------------------------------------------------------

void PlaybackWatch::on_block_end(Registers& r) {
    if (!session_) {
        note("a block-end interrupt came while no playback ran");
        machine_.call(driver_handler_, r);
        return;
    }
    Session& s = *session_;
    Mixer& mixer = shell_.sound.mixer;
    const Nanos now = machine_.clock.now();
    ++s.interrupts;
    ++totals_.interrupts;
    check_block_time(s, now - s.block_began);
    const uint16_t k = blocks();
    if (s.card_bytes != uint64_t{k} * s.half_bytes) {
        note(fmt::format("{}: block {} ended after {} bytes of the session, not {}", file_names[s.tune], k, s.card_bytes,
                         uint64_t{k} * s.half_bytes));
    }
    check_playing_half(s);
    hand_over(s);

    const uint16_t before = mixer.blocks_started;
    machine_.call(driver_handler_, r);
    if (mixer.blocks_started != static_cast<uint16_t>(before + 1)) {
        note(fmt::format("{}: the end interrupt of block {} did not start the next block", file_names[s.tune], k));
    }
    // The next block starts inside the handler; its start is taken as the
    // interrupt's, so that a block is never timed shorter than it was.
    s.block_began = now;
    s.overdue_told = false;
}

void PlaybackWatch::check_block_time(Session& s, Nanos took) {
    const Nanos length = totals_.block_length;
    const bool first = totals_.interrupts == 1;
    totals_.longest_block = first ? took : std::max(totals_.longest_block, took);
    totals_.shortest_block = first ? took : std::min(totals_.shortest_block, took);
    if (took < length) {
        note(fmt::format("{}: block {} ended {} after its start, before its {} at the card's rate", file_names[s.tune], blocks(),
                         milliseconds(took), milliseconds(length)));
    } else if (took > length + slack_) {
        note(fmt::format("{}: block {} took {} to its end interrupt; it plays for {}", file_names[s.tune], blocks(),
                         milliseconds(took), milliseconds(length)));
    }
}

void PlaybackWatch::look() {
    if (!session_) return;
    Session& s = *session_;
    const Nanos took = machine_.clock.now() - s.block_began;
    if (s.overdue_told || took <= totals_.block_length + slack_) return;
    s.overdue_told = true;
    note(fmt::format("{}: block {} has run for {} without its end interrupt; it plays for {}", file_names[s.tune], blocks(),
                     milliseconds(took), milliseconds(totals_.block_length)));
}

// The half the card has just finished must be as it was handed over: nothing
// renders into the half that is playing.
void PlaybackWatch::check_playing_half(Session& s) {
    const Mixer& mixer = shell_.sound.mixer;
    std::vector<uint8_t> now(s.half_bytes);
    machine_.memory.read_block(mixer.half_address(static_cast<uint16_t>(mixer.fill_half ^ 1)), now);
    if (const auto at = first_difference(now, s.playing)) {
        note(fmt::format("{}: the half of block {} was written while the card played it (byte {})", file_names[s.tune], blocks(), *at));
    }
}

// The fill half, which the driver is about to hand to the card, must be
// rendered whole and hold what the reference renders for it.
void PlaybackWatch::hand_over(Session& s) {
    const Mixer& mixer = shell_.sound.mixer;
    const uint64_t stream_half = blocks() - 1u;
    if (mixer.fill_pending != 0 || mixer.fill_position != half_frames) {
        note(fmt::format("{}: stream half {} went to the card with {} of its {} frames rendered", file_names[s.tune], stream_half,
                         mixer.fill_position, half_frames));
    }
    s.playing.resize(s.half_bytes);
    machine_.memory.read_block(mixer.half_address(mixer.fill_half), s.playing);
    const RenderStream::Half& reference = s.reference->next_half();
    s.half_status.push_back(reference.snapshots);
    if (s.half_status.size() > status_halves_kept) {
        s.half_status.pop_front();
        ++s.first_status_half;
    }
    ++totals_.halves_compared;
    if (const auto at = first_difference(s.playing, reference.bytes)) {
        note(fmt::format("{}: stream half {} differs from the reference render at byte {} ({:#04x}, not {:#04x})",
                         file_names[s.tune], stream_half, *at, s.playing[*at], reference.bytes[*at]));
    }
    // Keep what the card has still to play, and this half after it.
    s.expected.erase(s.expected.begin(), s.expected.begin() + static_cast<std::ptrdiff_t>(s.expected_at));
    s.expected_at = 0;
    s.expected.insert(s.expected.end(), s.playing.begin(), s.playing.end());
}

// --- the card's output ---------------------------------------------------------

void PlaybackWatch::played(std::span<const uint8_t> bytes) {
    if (!session_) {
        note(fmt::format("the card played {} bytes while no playback ran", bytes.size()));
        return;
    }
    Session& s = *session_;
    const uint64_t at = s.card_bytes;
    s.card_bytes += bytes.size();
    if (!s.stream_matches) return;
    const size_t ahead = s.expected.size() - s.expected_at;
    const auto expected = std::span(s.expected).subspan(s.expected_at, std::min(ahead, bytes.size()));
    const auto differs = first_difference(bytes.first(expected.size()), expected);
    if (differs || bytes.size() > ahead) {
        s.stream_matches = false;  // one report a session: what follows differs too
        note(differs ? fmt::format("{}: the card played {:#04x} at byte {} of the session, the half handed over holds {:#04x}",
                                   file_names[s.tune], bytes[*differs], at + *differs, expected[*differs])
                     : fmt::format("{}: the card played past the halves handed to it, at byte {} of the session", file_names[s.tune],
                                   at + ahead));
        return;
    }
    s.expected_at += bytes.size();
    totals_.bytes_compared += bytes.size();
}

}  // namespace melovra::soak
