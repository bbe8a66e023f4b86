/*
 * Acts as the card's DSP and mixer: port writes become commands, and a playing block pulls bytes
 * from its DMA channel as machine time passes and hands them to the host. Time is counted in byte
 * periods (slots) from an origin. catch_up() plays the slots that have elapsed, and it runs on
 * port accesses, on the clock event and before the DMA channel's registers are touched, so all of
 * them see the same position. The last byte of a block ends the transfer and requests the
 * interrupt; reading the status port lowers it.
 */
#include "platform/devices/sound_blaster.h"

#include <algorithm>

#include "platform/machine.h"

namespace melovra::platform {

namespace {

constexpr uint8_t status_idle = 0x7F;  // bit 7 clear; the other bits float high

// The mixer registers the CT1345 keeps, with their values after a reset.
struct MixerDefault {
    uint8_t index;
    uint8_t value;
};
constexpr std::array<MixerDefault, 8> mixer_defaults{{
    {0x04, 0x99}, {0x0A, 0x00}, {0x0C, 0x00}, {0x0E, 0x00},
    {0x22, 0x99}, {0x26, 0x99}, {0x28, 0x00}, {0x2E, 0x00},
}};

// Asked for writes only: a register outside the table ignores them and reads back the FFh that
// reset_mixer() put there.
bool mixer_register_exists(uint8_t index) {
    return std::any_of(mixer_defaults.begin(), mixer_defaults.end(), [&](const MixerDefault& d) { return d.index == index; });
}

// How many bytes must follow before the command runs. An unknown command takes none, and execute()
// has no case for it, so it passes without effect.
uint8_t argument_count(uint8_t command) {
    switch (static_cast<SoundBlaster::Command>(command)) {
    case SoundBlaster::Command::direct_output:
    case SoundBlaster::Command::time_constant:
        return 1;
    case SoundBlaster::Command::dma_output:
    case SoundBlaster::Command::high_speed_block_size:
    case SoundBlaster::Command::silence:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

SoundBlaster::SoundBlaster(Machine& machine, const CardConfig& config)
    : machine_(machine), config_(config), event_(machine.clock, *this) {
    reset_mixer();
    const uint16_t base = config_.base_port;
    const auto answer = [&](uint16_t first, uint16_t last) {
        ports_.emplace_back(machine_.ports, static_cast<uint16_t>(base + first), static_cast<uint16_t>(base + last),
                            *this);
    };
    if (is_pro()) answer(mixer_index_port, mixer_data_port);
    for (const uint16_t p : {reset_port, read_data_port, write_port, read_status_port}) answer(p, p);
    machine_.dma.attach(config_.dma, [this] { catch_up(); });
}

SoundBlaster::~SoundBlaster() {
    // The callback holds this card, so it must be detached before the card goes.
    machine_.dma.attach(config_.dma, {});
}

// --- ports ----------------------------------------------------------------

uint8_t SoundBlaster::read(uint16_t port) {
    catch_up();
    update_latch();
    switch (static_cast<uint16_t>(port - config_.base_port)) {
    case mixer_index_port:
        return mixer_index_;
    case mixer_data_port:
        return mixer_[mixer_index_];
    case read_data_port: {
        const uint8_t value = latch_;
        // The first read empties the latch; further reads repeat the value until update_latch()
        // loads the next byte, response_time later at the earliest.
        if (latch_full_) {
            latch_full_ = false;
            next_byte_at_ = machine_.clock.now() + response_time;
        }
        return value;
    }
    case write_port:
        return busy() ? 0xFF : status_idle;
    case read_status_port:
        // Reading the status acknowledges the block's interrupt, whether or not an answer byte
        // waits.
        lower_irq();
        return latch_full_ ? 0xFF : status_idle;
    default:
        return PortBus::unanswered;
    }
}

void SoundBlaster::write(uint16_t port, uint8_t value) {
    // Bytes due before this write are played under the old settings; a change of speaker, rate or
    // mixer counts from now on.
    catch_up();
    switch (static_cast<uint16_t>(port - config_.base_port)) {
    case mixer_index_port:
        mixer_index_ = value;
        break;
    case mixer_data_port:
        if (mixer_index_ == 0x00) {
            // A left byte still waiting for its right one goes out before the registers that
            // decide on stereo change.
            flush_output();
            reset_mixer();
        } else if (mixer_register_exists(mixer_index_)) {
            if (mixer_index_ == mixer_output_control) flush_output();
            mixer_[mixer_index_] = value;
        }
        break;
    case reset_port:
        write_reset(value);
        break;
    case write_port:
        write_command_byte(value);
        break;
    default:
        break;
    }
}

void SoundBlaster::reset_mixer() {
    mixer_.fill(0xFF);
    for (const MixerDefault& d : mixer_defaults) mixer_[d.index] = d.value;
}

// --- reset and commands ------------------------------------------------------

void SoundBlaster::write_reset(uint8_t value) {
    // A reset takes two writes: 1 stops the DSP and holds it, then 0 releases it and queues the
    // ready byte. A second 1, or a 0 with no 1 before it, does nothing.
    if (value & 1) {
        if (reset_held_) return;
        // Held in reset the DSP stops whatever it does and forgets its output.
        // A stereo block cut after the left byte of a frame leaves half a
        // frame, which the host never gets: handed over later (when stereo
        // goes off) it would shift every frame after it by one byte, left
        // into right.
        reset_held_ = true;
        stop_transfer();
        lower_irq();
        output_queue_.clear();
        staged_.clear();
        latch_full_ = false;
        arguments_wanted_ = arguments_seen_ = 0;
        return;
    }
    if (!reset_held_) return;
    reset_held_ = false;
    speaker_on_ = false;
    paused_ = false;
    ready_at_ = machine_.clock.now() + ready_delay;
    queue_output(ready_byte, ready_at_);
}

bool SoundBlaster::busy() const {
    const Nanos now = machine_.clock.now();
    return reset_held_ || now < ready_at_ || now < busy_until_;
}

void SoundBlaster::write_command_byte(uint8_t value) {
    if (busy()) return;  // the DSP was not listening: the byte is lost
    // Each accepted byte, argument or command, makes the DSP busy again, so a program has to wait
    // between the bytes of one command.
    busy_until_ = machine_.clock.now() + response_time;
    // A high-speed block runs to its end deaf to every command.
    if (transfer_ == Transfer::high_speed_dma) return;
    if (arguments_seen_ < arguments_wanted_) {
        arguments_[arguments_seen_++] = value;
        if (arguments_seen_ == arguments_wanted_) execute();
        return;
    }
    command_ = value;
    arguments_seen_ = 0;
    arguments_wanted_ = argument_count(value);
    if (arguments_wanted_ == 0) execute();
}

void SoundBlaster::execute() {
    // Low byte first: FFh then 07h give 07FFh, which start_transfer() plays as 2048 bytes.
    const auto word = static_cast<uint16_t>(arguments_[0] | (arguments_[1] << 8));
    arguments_wanted_ = arguments_seen_ = 0;
    switch (static_cast<Command>(command_)) {
    case Command::direct_output: {
        // With the speaker off the host still gets a sample, at 80h, the middle of the unsigned
        // 8-bit range.
        const uint8_t b = speaker_on_ ? arguments_[0] : 0x80;
        machine_.host().audio_output(std::span<const uint8_t>(&b, 1), byte_rate(), 1);
        break;
    }
    case Command::dma_output:
        start_transfer(Transfer::dma, word);
        break;
    case Command::time_constant:
        // The new rate starts at the next byte period boundary.
        grid_origin_ += byte_period() * grid_slots_;
        // The slots counted so far now sit in the origin at their old length, so the new rate
        // cannot re-time them: 300 slots of 100 µs move the origin on by 30 ms.
        grid_slots_ = 0;
        time_constant_ = arguments_[0];
        schedule_next();
        break;
    case Command::high_speed_block_size:
        // Only kept here; the high-speed command takes no arguments and starts a block of this
        // size each time.
        high_speed_count_ = word;
        break;
    case Command::silence:
        start_transfer(Transfer::silence, word);
        break;
    case Command::high_speed_output:
        start_transfer(Transfer::high_speed_dma, high_speed_count_);
        break;
    case Command::halt:
        paused_ = transfer_ != Transfer::none;
        break;
    case Command::resume:
        // Slots that passed during the halt were already counted without moving a byte, so the
        // block goes on where it stopped and does not rush to make up for them.
        paused_ = false;
        schedule_next();
        break;
    case Command::speaker_on:
        speaker_on_ = true;
        break;
    case Command::speaker_off:
        speaker_on_ = false;
        break;
    case Command::version: {
        const Nanos at = machine_.clock.now() + response_time;
        for (const uint8_t b : version()) queue_output(b, at);
        break;
    }
    }
}

void SoundBlaster::queue_output(uint8_t byte, Nanos available_at) {
    output_queue_.push_back(byte);
    // One moment serves the whole queue, so it may only move later: a new byte must not release an
    // older one early.
    next_byte_at_ = std::max(next_byte_at_, available_at);
}

// No event drives this: read() calls it, and the next answer moves in once the previous one is
// taken and its time has come.
void SoundBlaster::update_latch() {
    if (latch_full_ || output_queue_.empty() || machine_.clock.now() < next_byte_at_) return;
    latch_ = output_queue_.front();
    output_queue_.pop_front();
    latch_full_ = true;
}

void SoundBlaster::lower_irq() {
    if (!irq_high_) return;
    irq_high_ = false;
    machine_.pic.lower(config_.irq);
}

// --- playback ----------------------------------------------------------------

void SoundBlaster::start_transfer(Transfer kind, uint16_t count) {
    stop_transfer();
    transfer_ = kind;
    // The count is one less than the length: 0 plays one byte, and FFFFh plays 65536, which needs
    // more than 16 bits.
    bytes_left_ = count + 1u;
    paused_ = false;
    grid_origin_ = machine_.clock.now();
    grid_slots_ = 0;
    schedule_next();
}

void SoundBlaster::stop_transfer() {
    transfer_ = Transfer::none;
    event_.cancel();
}

void SoundBlaster::catch_up() {
    if (transfer_ == Transfer::none) return;
    // Rounded down to whole slots; the fraction stays in the clock for the next call. With 100 µs
    // slots, 1,250 µs after the origin gives 12, and if 10 are already counted, play() gets 2.
    const int64_t elapsed = (machine_.clock.now() - grid_origin_).count / byte_period().count;
    if (elapsed > grid_slots_) play(static_cast<uint32_t>(elapsed - grid_slots_));
    schedule_next();
}

void SoundBlaster::play(uint32_t slots) {
    std::array<uint8_t, 2048> bytes;
    while (slots > 0 && transfer_ != Transfer::none) {
        // The limit of bytes_left_ keeps a pull inside the DSP's own block, however long the DMA
        // block is, and keeps the subtraction below from wrapping.
        const uint32_t n = std::min({slots, bytes_left_, static_cast<uint32_t>(bytes.size())});
        const bool silence = transfer_ == Transfer::silence;
        size_t moved = n;
        if (paused_) {
            moved = 0;
        } else if (!silence) {
            // May deliver fewer than n when the DMA block ends first. The loop then asks again: an
            // auto-initialised channel goes on from its base, a masked one gives nothing and
            // counts as stalled.
            moved = machine_.dma.pull(config_.dma, std::span(bytes.data(), n)).delivered;
        }
        if (moved == 0) {
            // Stalled (halted, or the channel gives nothing): time passes, no byte moves.
            grid_slots_ += slots;
            return;
        }
        // A silence only lets time pass: the host gets the DMA stream alone,
        // at the playback's rate, and no byte of detection's 40 kHz probe.
        if (!silence) emit(bytes.data(), moved);
        grid_slots_ += static_cast<uint32_t>(moved);
        slots -= static_cast<uint32_t>(moved);
        bytes_left_ -= static_cast<uint32_t>(moved);
        if (bytes_left_ == 0) end_block();
    }
}

void SoundBlaster::end_block() {
    // The transfer is closed before the interrupt is requested, so a handler finds no block
    // running and can start the next.
    stop_transfer();
    paused_ = false;
    if (irq_high_) return;  // the last interrupt is not acknowledged yet: no new edge
    irq_high_ = true;
    machine_.pic.raise(config_.irq);
}

void SoundBlaster::clock_event(uint8_t) { catch_up(); }

void SoundBlaster::schedule_next() {
    if (transfer_ == Transfer::none) {
        event_.cancel();
        return;
    }
    // A host that wants audio is served in portions of at most delivery_bytes; otherwise one event
    // at the block's end is enough.
    const uint32_t ahead = machine_.host().wants_audio() ? std::min(bytes_left_, delivery_bytes) : bytes_left_;
    // Measured from the origin, not from now, so a late catch_up() does not push the following
    // events back.
    event_.schedule(grid_origin_ + byte_period() * (grid_slots_ + ahead));
}

void SoundBlaster::emit(const uint8_t* bytes, size_t n) {
    const size_t first = staged_.size();
    staged_.insert(staged_.end(), bytes, bytes + n);
    // Only the new bytes are silenced. They were still pulled from DMA, so position and interrupt
    // timing are the same with the speaker off.
    if (!speaker_on_) std::fill(staged_.begin() + static_cast<std::ptrdiff_t>(first), staged_.end(), uint8_t{0x80});
    const uint8_t channels = stereo() ? 2 : 1;
    // Only whole frames go out: in stereo, 1 byte staged and 4 new ones send 4 and keep 1. The
    // bytes alternate between the channels, so the frame rate is the byte rate divided by their
    // number.
    const size_t whole = staged_.size() - staged_.size() % channels;
    if (whole == 0) return;
    machine_.host().audio_output(std::span<const uint8_t>(staged_.data(), whole), byte_rate() / channels, channels);
    staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(whole));
}

// emit() leaves less than a frame behind, so this is at most a single left byte, sent as a mono
// sample.
void SoundBlaster::flush_output() {
    if (staged_.empty()) return;
    machine_.host().audio_output(staged_, byte_rate(), 1);
    staged_.clear();
}

}  // namespace melovra::platform
