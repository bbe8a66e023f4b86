#pragma once
// A Sound Blaster (DSP 2.01, mono) or Sound Blaster Pro (DSP 3.02, stereo
// mixer chip) at its base port, on one interrupt line and one 8-bit DMA
// channel.
//
// Ports (offsets from the base):
//   +4  mixer index (Pro only; a plain card has no mixer: +4/+5 read FFh)
//   +5  mixer data
//   +6  DSP reset: write 1, then 0. 20 us after the 0 the DSP is ready and
//       its ready byte AAh waits in the data latch.
//   +A  DSP read data: the data latch. A read takes the byte; the DSP puts
//       its next output byte there 2 us later. Until a new byte arrives a
//       read gives the old one again.
//   +C  DSP write (command or data). Read: bit 7 = busy. The DSP is busy
//       for 2 us after every byte written, while its reset is held and until
//       it is ready after a reset; a byte written while it is busy is lost.
//   +E  DSP read-buffer status: bit 7 = a byte waits in the data latch.
//       Reading it also acknowledges the DSP's 8-bit interrupt.
//
// DSP commands:
//   10h b        direct 8-bit output of b
//   14h lo hi    8-bit single-cycle DMA output of (hi:lo) + 1 bytes
//   40h tc       time constant: one byte every 256 - tc microseconds (the
//                byte rate; in stereo two bytes make one frame)
//   48h lo hi    block size (hi:lo) + 1 for the high-speed commands
//   80h lo hi    (hi:lo) + 1 byte periods of silence at the time-constant
//                rate: the DAC holds its level and no byte reaches the host
//   91h          high-speed 8-bit single-cycle DMA output of one block; the
//                DSP takes no command until the block has ended (0D0h halt
//                included); only a reset stops it early
//   D0h / D4h    halt / continue a normal DMA output
//   D1h / D3h    speaker on / off (off after a reset: bytes play as 80h)
//   E1h          version: major, then minor byte through the data latch
// At the end of every DMA block and of a silence the DSP raises its
// interrupt line; the line stays high until +E is read (a block that ends
// while it is still high raises no new edge). Detection's probe, 40h E7h
// 80h 01h 00h, therefore interrupts 50 us after its last byte.
//
// Mixer registers (Pro): 22h master volume, 04h voice, 26h FM, 28h CD, 2Eh
// line, 0Ah microphone, 0Ch input, 0Eh output: bit 1 stereo, bit 5 output
// filter bypassed. Each keeps the value written; writing register 00h puts
// them all back to their reset values. Other registers read FFh. Volumes
// and the filter do not shape what the host receives.
//
// The DSP takes bytes from its DMA channel as virtual time passes, one per
// period of its time constant, and hands them to the host's audio sink as
// whole frames (mono, or stereo when the mixer says so) at least every
// 128 bytes, or at the end of the block for a host that does not want them. A masked DMA channel stalls the block: the time passes, no byte
// moves. Before any register access the card first plays up to now.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/machine_config.h"
#include "platform/ports.h"

namespace melovra::platform {

class Machine;

class SoundBlaster : public PortDevice, Clock::Target {
public:
    static constexpr uint16_t mixer_index_port = 0x4;
    static constexpr uint16_t mixer_data_port = 0x5;
    static constexpr uint16_t reset_port = 0x6;
    static constexpr uint16_t read_data_port = 0xA;
    static constexpr uint16_t write_port = 0xC;
    static constexpr uint16_t read_status_port = 0xE;

    enum class Command : uint8_t {
        direct_output = 0x10,
        dma_output = 0x14,
        time_constant = 0x40,
        high_speed_block_size = 0x48,
        silence = 0x80,
        high_speed_output = 0x91,
        halt = 0xD0,
        speaker_on = 0xD1,
        speaker_off = 0xD3,
        resume = 0xD4,
        version = 0xE1,
    };

    static constexpr uint8_t ready_byte = 0xAA;
    static constexpr uint8_t status_bit = 0x80;  // +C busy, +E data available
    static constexpr uint8_t mixer_master_volume = 0x22;
    static constexpr uint8_t mixer_output_control = 0x0E;
    static constexpr uint8_t output_stereo = 0x02;
    static constexpr uint8_t output_filter_bypass = 0x20;

    static constexpr Nanos ready_delay = microseconds(20);
    static constexpr Nanos response_time = microseconds(2);
    static constexpr uint32_t delivery_bytes = 128;

    SoundBlaster(Machine& machine, const CardConfig& config);
    ~SoundBlaster() override;
    SoundBlaster(const SoundBlaster&) = delete;
    SoundBlaster& operator=(const SoundBlaster&) = delete;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    const CardConfig& config() const { return config_; }
    bool is_pro() const { return config_.model == CardConfig::Model::sound_blaster_pro; }
    std::array<uint8_t, 2> version() const { return is_pro() ? std::array<uint8_t, 2>{3, 2} : std::array<uint8_t, 2>{2, 1}; }

    // State as seen from outside, for tests.
    bool playing() const { return transfer_ != Transfer::none; }
    bool speaker_on() const { return speaker_on_; }
    uint8_t time_constant() const { return time_constant_; }
    uint8_t mixer_register(uint8_t index) const { return mixer_[index]; }
    bool stereo() const { return is_pro() && (mixer_[mixer_output_control] & output_stereo) != 0; }

    // The machine's host has changed: the next hand-over is set by what the
    // new one wants.
    void host_changed() { schedule_next(); }

private:
    enum class Transfer : uint8_t { none, dma, high_speed_dma, silence };

    // Plays every byte period that has passed, then schedules the next
    // delivery or the block end.
    void catch_up();
    void clock_event(uint8_t kind) override;
    void play(uint32_t slots);
    void end_block();
    void schedule_next();
    void emit(const uint8_t* bytes, size_t n);
    void flush_output();
    Nanos byte_period() const { return microseconds(256 - time_constant_); }
    uint32_t byte_rate() const { return 1'000'000u / (256u - time_constant_); }

    void write_reset(uint8_t value);
    void write_command_byte(uint8_t value);
    void execute();
    void start_transfer(Transfer kind, uint16_t count);
    void stop_transfer();
    void queue_output(uint8_t byte, Nanos available_at);
    void update_latch();
    bool busy() const;
    void lower_irq();
    void reset_mixer();

    Machine& machine_;
    CardConfig config_;

    // Reset and command interface.
    bool reset_held_ = false;
    Nanos ready_at_{};
    Nanos busy_until_{};
    uint8_t command_ = 0;
    std::array<uint8_t, 2> arguments_{};
    uint8_t arguments_wanted_ = 0;
    uint8_t arguments_seen_ = 0;

    // Output through the data latch.
    std::deque<uint8_t> output_queue_;
    uint8_t latch_ = 0;
    bool latch_full_ = false;
    Nanos next_byte_at_{};

    // Playback.
    uint8_t time_constant_ = 0xA6;  // about 11 kHz
    bool speaker_on_ = false;
    uint16_t high_speed_count_ = 0x07FF;
    bool paused_ = false;
    Transfer transfer_ = Transfer::none;
    uint32_t bytes_left_ = 0;
    Nanos grid_origin_{};     // start of byte period 0 of the current rate
    uint32_t grid_slots_ = 0;  // byte periods played since then
    Clock::Event event_;  // the next delivery or the block end
    bool irq_high_ = false;
    std::vector<uint8_t> staged_;  // played bytes not yet handed over (an odd stereo byte)

    // Mixer chip.
    uint8_t mixer_index_ = 0;
    std::array<uint8_t, 256> mixer_{};

    // The ports the card answers, while it is in the machine.
    std::vector<PortBus::Mapping> ports_;
};

}  // namespace melovra::platform
