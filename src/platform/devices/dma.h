#pragma once
// The first 8237A DMA controller of the PC/AT (8-bit channels 0..3) and its
// page registers.
//
//  port  write                          read
//  00h   ch0 address (low, high)        ch0 current address (low, high)
//  01h   ch0 count (low, high)          ch0 current count
//  02h..07h  the same for channels 1..3 (address 2c, count 2c + 1)
//  08h   command (bit 2: controller off) status (bits 0-3 terminal count,
//                                        cleared by the read)
//  09h   request (not modelled)         -
//  0Ah   single mask: bit 2 set/clear, bits 0-1 channel
//  0Bh   mode: bits 0-1 channel, 2-3 transfer (10b read = memory to
//        device), bit 4 auto-initialise, bit 5 address decrement,
//        bits 6-7 mode (01b single)
//  0Ch   clear the byte-pointer flip-flop
//  0Dh   master clear (all masked, flip-flop low)
//  0Eh   clear all mask bits
//  0Fh   write all mask bits (bits 0-3)
//  87h, 83h, 81h, 82h   page (address bits 16-23) of channels 0, 1, 2, 3
//
// Address and count are 16 bits, written and read a byte at a time through
// the shared flip-flop (low byte first). A write sets base and current
// register alike. The address wraps within its 64 KiB page: the page register
// never counts, which is why a buffer must not cross a page boundary. A
// count of n moves n + 1 bytes; after the last one (terminal count) the
// channel masks itself unless it auto-initialises from its base registers.
//
// Devices pull bytes: a card asks its channel for bytes and learns how many
// it got and whether the block ended or the channel is masked. A device that
// attaches to a channel is brought up to date before any register of that
// channel is read or changed, so a read of the current address while a block
// plays gives the position at that very moment.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/ports.h"

namespace melovra::platform {

class Memory;

class Dma : public PortDevice {
public:
    static constexpr uint8_t channels = 4;
    static constexpr uint16_t single_mask_port = 0x0A;
    static constexpr uint16_t mode_port = 0x0B;
    static constexpr uint16_t clear_flip_flop_port = 0x0C;
    static constexpr uint16_t master_clear_port = 0x0D;
    static constexpr uint16_t clear_masks_port = 0x0E;
    static constexpr uint16_t all_masks_port = 0x0F;
    static constexpr std::array<uint16_t, channels> page_ports{0x87, 0x83, 0x81, 0x82};

    static constexpr uint8_t mask_set = 0x04;              // single mask: set the bit
    static constexpr uint8_t mode_transfer_mask = 0x0C;
    static constexpr uint8_t mode_read_transfer = 0x08;    // memory to device
    static constexpr uint8_t mode_auto_initialise = 0x10;
    static constexpr uint8_t mode_decrement = 0x20;
    static constexpr uint8_t command_disable = 0x04;

    static constexpr uint16_t address_port(uint8_t channel) { return static_cast<uint16_t>(2 * channel); }
    static constexpr uint16_t count_port(uint8_t channel) { return static_cast<uint16_t>(2 * channel + 1); }

    enum class Pull : uint8_t {
        accepted,        // every byte asked for was delivered; the block goes on
        terminal_count,  // the block's last byte was among those delivered
        masked,          // the channel is masked or cannot serve: nothing delivered
    };
    struct PullResult {
        size_t delivered = 0;
        Pull status = Pull::masked;
    };

    explicit Dma(const Memory& memory) : memory_(memory) {}

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    // A device on `channel` asks for out.size() bytes of a memory-to-device
    // transfer. Delivery stops after the terminal count.
    PullResult pull(uint8_t channel, std::span<uint8_t> out);

    // `sync` runs before any register of the channel is read or written; the
    // device uses it to pull what it has consumed by now. One device per
    // channel; an empty function detaches.
    void attach(uint8_t channel, std::function<void()> sync) { channels_[channel].sync = std::move(sync); }

    // Register state, for tests and for a debugger's view.
    uint16_t base_address(uint8_t c) const { return channels_[c].base_address; }
    uint16_t current_address(uint8_t c) const { return channels_[c].current_address; }
    uint16_t base_count(uint8_t c) const { return channels_[c].base_count; }
    uint16_t current_count(uint8_t c) const { return channels_[c].current_count; }
    uint8_t page(uint8_t c) const { return channels_[c].page; }
    uint8_t mode(uint8_t c) const { return channels_[c].mode; }
    bool masked(uint8_t c) const { return channels_[c].masked; }

private:
    struct Channel {
        uint16_t base_address = 0;
        uint16_t current_address = 0;
        uint16_t base_count = 0;
        uint16_t current_count = 0;
        uint8_t page = 0;
        uint8_t mode = 0;
        bool masked = true;
        std::function<void()> sync;
    };

    void sync(uint8_t channel) const {
        if (channels_[channel].sync) channels_[channel].sync();
    }
    void sync_all() const {
        for (uint8_t c = 0; c < channels; ++c) sync(c);
    }
    // Low byte on the first access after a flip-flop clear, high byte on the
    // next, and so on alternately.
    bool take_flip_flop() {
        const bool high = flip_flop_high_;
        flip_flop_high_ = !flip_flop_high_;
        return high;
    }
    static uint16_t with_byte(uint16_t word, bool high, uint8_t value);

    const Memory& memory_;
    std::array<Channel, channels> channels_{};
    bool flip_flop_high_ = false;
    bool disabled_ = false;
    uint8_t terminal_counts_ = 0;  // status bits 0-3
};

}  // namespace melovra::platform
