#pragma once
// A tune's sound as a stream of halves, as the card plays it: the offline
// renderer's halves in order, cut where a stop rule says, with the status
// snapshots of each half, and a player's seeks to an order position. Render,
// play and the soak run's reference all take their sound from here, so the
// bytes they hand on and where they stop are the same.
#include <cstdint>
#include <span>
#include <vector>

#include "output/status_history.h"
#include "render/offline_render.h"
#include "render/stop_rule.h"

namespace melovra {

class RenderStream {
public:
    RenderStream(platform::CardConfig::Model model, const platform::Drive& drive, const TuneLoad& load,
                 const StopRule& stop);

    struct Half {
        uint64_t first_frame = 0;               // the stream frame of its first byte
        std::span<const uint8_t> bytes;         // up to the stop
        std::vector<StatusSnapshot> snapshots;  // as recorded, frames of the half (some may lie past the stop)
    };
    // Renders the next half and hands it on up to the stop; once the stream
    // has ended, a half with no bytes and no snapshots.
    const Half& next_half();
    bool ended() const { return ended_; }
    // Frames handed on so far.
    uint64_t frames() const { return handed_; }
    // The frames at which the stream stops when its rule says so from the
    // start; 0 when a wrap still to come decides (loops) or it never stops.
    uint64_t length() const;

    // A player's seek, between halves: the listener has heard `heard` frames
    // of the stream (what was handed on beyond them is dropped), and the
    // stream goes on from there with row 0 of order position `position`. The
    // jump itself is no wrap, wherever it lands; wraps in what was dropped
    // are forgotten. A stream that had ended goes on.
    void seek(uint16_t position, uint64_t heard);

    uint16_t output_rate() const { return renderer_.output_rate(); }
    uint8_t channels() const { return renderer_.channels(); }
    SoundSystem& sound() { return renderer_.sound(); }

private:
    void take_wraps();
    uint64_t stop_frame() const;

    OfflineRenderer renderer_;
    StopRule stop_;
    uint64_t limit_;
    uint64_t rendered_ = 0;  // frames the renderer has rendered
    uint64_t handed_ = 0;
    uint64_t offset_ = 0;          // renderer frames dropped by seeks: stream frame = renderer frame - offset_
    size_t wraps_taken_ = 0;       // of renderer_.wraps()
    bool skip_wrap_ = false;       // the next wrap the renderer sees is a seek's jump
    std::vector<uint64_t> wraps_;  // stream frames
    bool ended_ = false;
    std::vector<uint8_t> bytes_;
    Half half_;
};

// A tune image built in memory, rendered whole (the stop rule must end it).
struct RenderedTune {
    std::vector<uint8_t> bytes;
    uint16_t rate = 0;
    uint8_t channels = 0;
};
RenderedTune render_tune(std::span<const uint8_t> tune, platform::CardConfig::Model model, const StopRule& stop);

}  // namespace melovra
