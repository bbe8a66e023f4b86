#include "output/status_history.h"

#include <algorithm>

#include "output/interrupts_off.h"
#include "output/sound_system.h"
#include "platform/devices/dma.h"

namespace melovra {

namespace {

// Snapshot layout: frame (u16), pattern, order position, row, then per
// channel the level meters, the sample numbers and the notes.
namespace snapshot_field {
constexpr uint32_t frame = 0;
constexpr uint32_t pattern = 2;
constexpr uint32_t order_position = 3;
constexpr uint32_t row = 4;
constexpr uint32_t levels = 5;
}  // namespace snapshot_field

constexpr uint8_t max_level = 64;

// The channel's current address, whole. The flip-flop stands at the low
// byte, where block programming left it, and the card moves the address on
// between the byte reads (1 us each; a byte takes 22 us at the program's
// rate): a low byte read just before a carry paired with the high byte after
// it would be 256 bytes ahead. Two pairs are read. If the high byte did not
// change, the second pair is whole; if it did, the carry came after the
// first high byte, so the first pair is whole (two carries would take 256
// bytes in 3 us). Four reads leave the flip-flop at the low byte again.
uint16_t read_dma_address(platform::Machine& machine, uint8_t channel) {
    const uint16_t port = platform::Dma::address_port(channel);
    const uint8_t lo1 = machine.in8(port);
    const uint8_t hi1 = machine.in8(port);
    const uint8_t lo2 = machine.in8(port);
    const uint8_t hi2 = machine.in8(port);
    return hi1 == hi2 ? static_cast<uint16_t>(hi2 << 8 | lo2) : static_cast<uint16_t>(hi1 << 8 | lo1);
}

}  // namespace

uint32_t StatusHistory::half_address(uint16_t half) const {
    return sound_.arena.status_history_address + status_history_half_size * (half & 1u);
}

uint16_t StatusHistory::capacity() const {
    const uint16_t size = sound_.arena.snapshot_size;
    return static_cast<uint16_t>(size == 0 ? 0 : status_history_half_size / size);
}

uint16_t StatusHistory::snapshots_in(uint16_t half) const { return std::min(snapshot_count[half & 1], capacity()); }

std::vector<StatusSnapshot> StatusHistory::snapshots(uint16_t half) const {
    std::vector<StatusSnapshot> all(snapshots_in(half));
    for (uint16_t i = 0; i < all.size(); ++i) all[i] = snapshot(half, i);
    return all;
}

StatusSnapshot StatusHistory::snapshot(uint16_t half, uint16_t index) const {
    const platform::Memory& memory = sound_.machine.memory;
    const uint32_t at = half_address(half) + uint32_t{index} * sound_.arena.snapshot_size;
    StatusSnapshot s;
    s.frame = memory.read16(at + snapshot_field::frame);
    s.pattern = memory.read8(at + snapshot_field::pattern);
    s.position = {memory.read8(at + snapshot_field::order_position), memory.read8(at + snapshot_field::row)};
    // A tune has at most max_channels; the layout's columns are channel_count wide.
    const uint16_t n = sound_.arena.channel_count;
    s.channels = std::min(n, max_channels);
    for (uint16_t c = 0; c < s.channels; ++c) {
        const uint32_t column = at + snapshot_field::levels + c;
        s.levels[c] = memory.read8(column);
        s.samples[c] = memory.read8(column + n);
        s.notes[c] = memory.read8(column + 2u * n);
    }
    return s;
}

void StatusHistory::record_status_snapshot() {
    SoundSystem& s = sound_;
    platform::Memory& memory = s.machine.memory;
    // The block-end interrupt switches fill_half, fill_position and the new
    // half's count: one snapshot is taken under one consistent view of them.
    InterruptsOff hold(s.machine);
    const uint16_t room = capacity();
    if (room == 0) return;
    const uint16_t h = s.mixer.fill_half & 1;
    // A full half keeps its count and lets the newest state replace its last
    // snapshot: frames stay in order and the end of the half shows what
    // plays there. The program's rates and tempos never fill a half.
    const uint16_t i = std::min<uint16_t>(snapshot_count[h], static_cast<uint16_t>(room - 1));
    snapshot_count[h] = static_cast<uint16_t>(i + 1);

    const uint32_t at = half_address(h) + uint32_t{i} * s.arena.snapshot_size;
    memory.write16(at + snapshot_field::frame, s.mixer.fill_position);
    memory.write8(at + snapshot_field::pattern, static_cast<uint8_t>(s.sequencer.status_pattern));
    memory.write8(at + snapshot_field::order_position, static_cast<uint8_t>(s.sequencer.status_order_position));
    memory.write8(at + snapshot_field::row, static_cast<uint8_t>(s.sequencer.status_row));
    const uint16_t n = s.arena.channel_count;
    for (uint16_t c = 0; c < n; ++c) {
        const ChannelRecord ch = s.sequencer.channel(c);
        const uint32_t column = at + snapshot_field::levels + c;
        memory.write8(column, ch.level_meter());
        memory.write8(column + n, ch.sample_number());
        memory.write8(column + 2u * n, static_cast<uint8_t>(ch.note_index()));
    }
}

StatusHistory::Audible StatusHistory::audible_at(uint16_t dma_address) const {
    const SoundSystem& s = sound_;
    // The buffer never crosses a 64 KiB page, so 16-bit offsets suffice.
    const auto buffer = static_cast<uint16_t>(s.mixer.half_address(0));
    const uint16_t playing = (s.mixer.fill_half ^ 1) & 1;
    Audible heard;
    heard.position = static_cast<uint16_t>((static_cast<uint16_t>(dma_address - buffer) >> s.card.stereo_shift) -
                                           playing * half_frames);
    heard.half = playing;
    for (uint16_t i = snapshots_in(playing); i-- > 0;) {
        const uint32_t at = half_address(playing) + uint32_t{i} * s.arena.snapshot_size;
        if (static_cast<int16_t>(s.machine.memory.read16(at + snapshot_field::frame)) <=
            static_cast<int16_t>(heard.position)) {
            heard.index = i;
            break;
        }
    }
    return heard;
}

void StatusHistory::query_audible_status() {
    SoundSystem& s = sound_;
    platform::Machine& machine = s.machine;
    InterruptsOff hold(machine);
    const Audible heard = audible_at(read_dma_address(machine, static_cast<uint8_t>(s.card.dma_channel & 3)));
    audible_position = heard.position;
    if (!heard.index) return;
    const StatusSnapshot at = snapshot(heard.half, *heard.index);
    audible_pattern = at.pattern;
    audible_order_position = at.position.order_position;
    audible_row = at.position.row;
    const uint16_t shown = std::min<uint16_t>(at.channels, static_cast<uint16_t>(audible_levels.size()));
    for (uint16_t c = 0; c < shown; ++c) {
        audible_levels[c] = std::min(at.levels[c], max_level);
        audible_samples[c] = at.samples[c];
        audible_notes[c] = at.notes[c];
    }
}

}  // namespace melovra
