#pragma once
// Owning handles for the SDL objects the live host uses.
#include <SDL.h>

#include <memory>

namespace melovra::host::live {

struct SdlDelete {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlDelete>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDelete>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDelete>;

// SDL from the first subsystem to SDL_Quit.
class SdlSession {
public:
    SdlSession() { SDL_Init(0); }
    ~SdlSession() { SDL_Quit(); }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

}  // namespace melovra::host::live
