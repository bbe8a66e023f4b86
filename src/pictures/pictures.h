#pragma once
// Frame synchronisation, palette upload and the two interlaced screen wipes.
// A wipe runs 100 frames; each frame waits for the end of the retrace in
// progress, lets the sound system render, waits for the next retrace start
// and then draws two screen rows, so the drawing falls into the retrace and
// the rendering into the visible part of the frame.
#include <cstdint>
#include <functional>

#include "pictures/picture_layout.h"

namespace melovra {

namespace platform { class Machine; }

inline constexpr uint8_t wipe_frames = 100;

// The two screen rows frame k of a wipe draws, in drawing order: the even
// rows go down from the top, the odd rows up from the bottom; the fronts pass
// each other after 50 frames.
struct WipeRows {
    uint8_t first;
    uint8_t second;
};
constexpr WipeRows wipe_rows(uint8_t frame) {
    return {static_cast<uint8_t>(2 * frame), static_cast<uint8_t>(picture_layout::height - 1 - 2 * frame)};
}

struct Pictures {
    platform::Machine& machine;
    // The sound system's render step, called once per wipe frame.
    std::function<void()> render_step;

    // Returns once no vertical retrace is in progress (at once if none is).
    void wait_retrace_end();
    // Returns once a vertical retrace is in progress (at once if one is).
    void wait_retrace_start();

    // `picture`: linear address of a picture record. Loads its palette at
    // once, then reveals its rows over 100 frames. The header is not read.
    void show_picture(uint32_t picture);
    // Fills the screen with the cover colour over 100 frames.
    void wipe_to_cover();

private:
    void wipe(const std::function<void(uint8_t row)>& draw_row);
};

}  // namespace melovra
