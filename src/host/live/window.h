#pragma once
// The live host's window: the VGA picture at 4:3, integer-scaled where it
// fits, centred on the border colour; resizable and fullscreen on request.
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "host/live/sdl.h"
#include "host/screen/console_font.h"
#include "host/screen/frame_image.h"
#include "platform/video_frame.h"

namespace melovra::host::live {

class Window {
public:
    // Nothing (and SDL's reason in `error`) when no window can be opened.
    static std::unique_ptr<Window> open(const Cp437Font* font, std::string& error);

    // The frame the monitor shows from now on; redraws only when it differs
    // from the one before.
    void show(const platform::VideoFrame& frame);
    // The window needs drawing again (resized, uncovered).
    void invalidate() { dirty_ = true; }
    void draw_if_needed();
    // Desktop fullscreen through the window manager; without one, the
    // window is moved over the whole display. Again: back as it was.
    void toggle_fullscreen();
    // Saves the picture as the window shows it, at 4:3 (1280×960), as a PNG
    // in the desktop's pictures folder and says its name on stderr.
    void save_screenshot() const;

private:
    // Whether the window shows that picture already.
    bool shows(const platform::VideoFrame& frame) const;
    Window(WindowPtr w, RendererPtr r, const Cp437Font* font, bool drawn_on_cpu)
        : window_(std::move(w)), renderer_(std::move(r)), font_(font), drawn_on_cpu_(drawn_on_cpu) {}
    void upload();
    SDL_Texture* scaled_source(int w, int h);

    WindowPtr window_;
    RendererPtr renderer_;
    const Cp437Font* font_;
    // A renderer that draws on the CPU scales the picture once, with the
    // nearest filter: the sharper two-step scaling costs it a core in a wipe.
    bool drawn_on_cpu_;
    std::optional<platform::VideoFrame> frame_;
    RgbImage image_;
    TexturePtr source_;  // the picture at its own size
    TexturePtr scaled_;  // the picture at a whole multiple, for a sharp final scaling
    int scale_ = 0;
    bool dirty_ = true;
    bool covering_ = false;  // fullscreen by hand, without a window manager
    SDL_Rect windowed_{};    // where the window was before it covered the display
};

}  // namespace melovra::host::live
