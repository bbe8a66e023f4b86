/*
 * Models the DMA controller's registers and hands memory to devices that ask for it. A program
 * sets up a channel through write, a device then takes bytes with pull, and read shows the
 * progress in the current address, count and status. Base registers keep what the program wrote,
 * while the current ones move with the transfer. Where a port access calls sync, it does so before
 * touching the channel state, and that order must be kept.
 */
#include "platform/devices/dma.h"

#include <algorithm>

#include "platform/memory.h"

namespace melovra::platform {

namespace {

constexpr uint16_t status_port = 0x08;

// The channel whose page register answers at `port`, or channels if none.
uint8_t page_channel(uint16_t port) {
    const auto it = std::find(Dma::page_ports.begin(), Dma::page_ports.end(), port);
    return static_cast<uint8_t>(it - Dma::page_ports.begin());
}

}  // namespace

// Replaces one half of a word: 1234h with ABh as the high byte becomes AB34h.
uint16_t Dma::with_byte(uint16_t word, bool high, uint8_t value) {
    return high ? static_cast<uint16_t>((word & 0x00FF) | (value << 8))
                : static_cast<uint16_t>((word & 0xFF00) | value);
}

uint8_t Dma::read(uint16_t port) {
    if (const uint8_t c = page_channel(port); c < channels) return channels_[c].page;
    if (port < status_port) {
        // Each channel has two ports, address then count, so port 5 is the count of channel 2.
        const uint8_t c = static_cast<uint8_t>(port >> 1);
        sync(c);
        const Channel& ch = channels_[c];
        const uint16_t word = (port & 1) ? ch.current_count : ch.current_address;
        // One flip-flop serves all channels, so a program clears it before it reads or writes a
        // pair of bytes, low byte first.
        return static_cast<uint8_t>(take_flip_flop() ? word >> 8 : word);
    }
    if (port == status_port) {
        sync_all();
        const uint8_t status = terminal_counts_;
        // Reading the status clears the terminal count bits, so each is reported once.
        terminal_counts_ = 0;
        return status;
    }
    return PortBus::unanswered;
}

void Dma::write(uint16_t port, uint8_t value) {
    if (const uint8_t c = page_channel(port); c < channels) {
        sync(c);
        channels_[c].page = value;
        return;
    }
    if (port < status_port) {
        const uint8_t c = static_cast<uint8_t>(port >> 1);
        sync(c);
        Channel& ch = channels_[c];
        const bool high = take_flip_flop();
        // A write sets base and current together, which also discards the progress of a transfer
        // under way.
        if (port & 1) ch.base_count = ch.current_count = with_byte(ch.base_count, high, value);
        else ch.base_address = ch.current_address = with_byte(ch.base_address, high, value);
        return;
    }
    switch (port) {
    case status_port:
        sync_all();
        disabled_ = (value & command_disable) != 0;
        break;
    case single_mask_port:
        sync(value & 3);
        channels_[value & 3].masked = (value & mask_set) != 0;
        break;
    case mode_port:
        sync(value & 3);
        channels_[value & 3].mode = value;
        break;
    case clear_flip_flop_port:
        flip_flop_high_ = false;
        break;
    case master_clear_port:
        sync_all();
        for (Channel& ch : channels_) ch.masked = true;
        flip_flop_high_ = false;
        disabled_ = false;
        terminal_counts_ = 0;
        break;
    case clear_masks_port:
    case all_masks_port:
        sync_all();
        for (uint8_t c = 0; c < channels; ++c) {
            // Clearing the masks opens every channel; the other port takes one bit per channel, so
            // 0Eh leaves only channel 0 open.
            channels_[c].masked = port == all_masks_port && (value & (1u << c)) != 0;
        }
        break;
    default:
        break;  // 09h: software requests are not modelled
    }
}

Dma::PullResult Dma::pull(uint8_t channel, std::span<uint8_t> out) {
    Channel& ch = channels_[channel];
    if (ch.masked || disabled_ || (ch.mode & mode_transfer_mask) != mode_read_transfer) return {};
    const bool decrement = (ch.mode & mode_decrement) != 0;
    const uint32_t page_base = static_cast<uint32_t>(ch.page) << 16;
    size_t done = 0;
    // The count register holds one less than the bytes to move, so 0 still moves one byte.
    while (done < out.size()) {
        // A run stops at the terminal count and where the 16-bit address
        // wraps within its page (the page register does not count).
        size_t run = std::min<size_t>(out.size() - done, size_t{ch.current_count} + 1);
        if (decrement) {
            run = 1;
            out[done] = memory_.read8(page_base | ch.current_address);
        } else {
            // From address FFF0h a run covers at most 16 bytes; the next goes on at 0000h of the
            // same page.
            run = std::min<size_t>(run, 0x10000u - ch.current_address);
            memory_.read_block(page_base | ch.current_address, out.subspan(done, run));
        }
        done += run;
        // A run of 65536 bytes becomes 0 here, which is right for 16-bit registers: the address
        // comes back to its start and a count of FFFFh stays FFFFh.
        const auto moved = static_cast<uint16_t>(run);
        ch.current_address = static_cast<uint16_t>(decrement ? ch.current_address - moved : ch.current_address + moved);
        // Must be decided before the count is changed below.
        const bool terminal = run == size_t{ch.current_count} + 1;
        ch.current_count = static_cast<uint16_t>(ch.current_count - moved);
        if (!terminal) continue;
        // Terminal count: the count has gone from 0 to FFFFh.
        terminal_counts_ = static_cast<uint8_t>(terminal_counts_ | (1u << channel));
        // Auto-initialise reloads the base values for the next round; otherwise the channel masks
        // itself and later pulls get nothing until it is unmasked.
        if (ch.mode & mode_auto_initialise) {
            ch.current_address = ch.base_address;
            ch.current_count = ch.base_count;
        } else {
            ch.masked = true;
        }
        // Returns even if `out` has room left, so the caller must use the returned number of bytes
        // and pull again for more.
        return {done, Pull::terminal_count};
    }
    return {out.size(), Pull::accepted};
}

}  // namespace melovra::platform
