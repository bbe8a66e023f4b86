#pragma once
// The card's side of a soak run, watched from outside the program. Each
// playback, from start_playback to stop_playback, is a session. The card's
// block-end interrupt passes through a wrapper of ours in front of the
// driver's handler, which times every block and, at each block end, holds
// the half handed to the card against a reference render of the tune; every
// byte the card plays is held against the halves as they were handed over.
//
// The hooks are two the program cannot tell from the machine's own: int 21h
// below the redirector, where the driver's set-vector calls for its line
// mark the start (its handler going in) and the end (the old vector back) of
// every session, and the card's vector, which points at the wrapper while a
// session lasts.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "data/file_name_table.h"
#include "platform/machine.h"
#include "render/render_stream.h"
#include "shell/shell.h"
#include "soak/findings.h"
#include "soak/snapshots.h"

namespace melovra::soak {

// The six tune files as the program's archive holds them, slot by slot.
using TuneFiles = std::array<std::vector<uint8_t>, tune_slots>;

class PlaybackWatch {
public:
    struct Totals {
        uint64_t sessions = 0;
        uint64_t blocks = 0;           // started, in sessions that have ended
        uint64_t interrupts = 0;       // block-end interrupts taken
        uint64_t halves_compared = 0;  // handed to the card and held against the reference
        uint64_t bytes_compared = 0;   // played by the card and held against the halves handed over
        platform::Nanos block_length{};    // of a whole block at the card's rate
        platform::Nanos longest_block{};   // from its start to its end interrupt
        platform::Nanos shortest_block{};
        uint16_t largest_free = 0;  // DOS paragraphs, the same in every session
    };

    // `slack`: how much longer than its length a block may take to its end
    // interrupt. Hooks int 21h: the program has not started yet.
    PlaybackWatch(shell::Shell& shell, const TuneFiles& tunes, Findings& findings, platform::Nanos slack);
    ~PlaybackWatch();
    PlaybackWatch(const PlaybackWatch&) = delete;
    PlaybackWatch& operator=(const PlaybackWatch&) = delete;

    // Bytes the card handed to the host.
    void played(std::span<const uint8_t> bytes);
    // A look from the main loop: has the block now playing run too long?
    void look();

    bool playing() const { return session_.has_value(); }
    // Blocks started in the session, the one playing included (the first
    // plays the start silence).
    uint16_t blocks() const;
    // Bytes the card has played of the block now playing.
    uint64_t played_in_block() const;
    // The snapshot the reference render recorded for frame `position` of
    // the session's block `block`, which the status query must report there.
    const StatusSnapshot* reference_status(uint16_t block, uint16_t position) const;
    const Totals& totals() const { return totals_; }

private:
    struct Session {
        uint8_t tune = 0;
        uint16_t first_block = 0;  // the mixer's blocks_started before the session's first block
        uint32_t half_bytes = 0;
        platform::Nanos block_began{};  // at the latest
        bool overdue_told = false;
        uint64_t interrupts = 0;
        uint64_t card_bytes = 0;
        // What the card is to play: the start silence, then each half as
        // handed over; bytes before expected_at have been played.
        std::vector<uint8_t> expected;
        size_t expected_at = 0;
        bool stream_matches = true;
        std::vector<uint8_t> playing;  // the half the card plays, as handed over
        std::unique_ptr<RenderStream> reference;  // plays for ever
        // The reference's status history: its start snapshot (heard with the
        // start silence), then each stream half's, the last few of them.
        std::vector<StatusSnapshot> start_status;
        std::deque<std::vector<StatusSnapshot>> half_status;
        uint64_t first_status_half = 0;  // stream half of half_status.front()
    };

    void on_dos(platform::Registers& r);
    void on_block_end(platform::Registers& r);
    void begin_session();
    void end_session();
    void check_block_time(Session& s, platform::Nanos took);
    void check_playing_half(Session& s);
    void hand_over(Session& s);
    void note(const std::string& what) { findings_.add(machine_.clock.now(), what); }

    shell::Shell& shell_;
    platform::Machine& machine_;
    const TuneFiles& tunes_;
    Findings& findings_;
    platform::Nanos slack_;
    uint8_t card_vector_;
    platform::FarPtr idle_vector_;  // the card's vector when no playback runs
    platform::FarPtr dos_next_;
    platform::FarPtr driver_handler_{};
    Totals totals_;
    std::optional<Session> session_;
    platform::Machine::Code dos_hook_;
    platform::Machine::Code block_end_hook_;
};

}  // namespace melovra::soak
