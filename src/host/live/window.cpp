#include "host/live/window.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "host/capture/capture.h"
#include "host/screen/picture_rect.h"
#include "host/screen/pictures_folder.h"
#include "host/settings.h"
#include "platform/printable.h"

namespace melovra::host::live {

namespace {

using platform::VideoFrame;

// The largest whole multiple of 320×240 that fits a share of the desktop.
SDL_Point initial_size() {
    SDL_Rect usable{0, 0, 1280, 960};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int k = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240));
    return {320 * std::min(k, 3), 240 * std::min(k, 3)};
}

// In the desktop's pictures folder, named by the time.
std::filesystem::path screenshot_name() {
    const std::filesystem::path folder = pictures_folder(process_environment());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::filesystem::path name = folder / fmt::format("melovra-{}.png", stamp);
    for (int n = 2; std::filesystem::exists(name); ++n) name = folder / fmt::format("melovra-{}-{}.png", stamp, n);
    return name;
}

// The picture at 4:3 as the window shows it at four times its size.
constexpr uint32_t screenshot_scale = 4;  // 1280×960

// A window manager tells the window its frame; without one (a bare X server)
// nothing does, and SDL's desktop fullscreen, which asks the window manager,
// would leave the window as it is while drawing for the whole screen.
bool window_manager_present(SDL_Window* window) {
    int top = 0, left = 0, bottom = 0, right = 0;
    return SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 && (top | left | bottom | right) != 0;
}

// Whether `renderer` draws on the CPU: SDL's own software renderer, or
// OpenGL on a software rasteriser (Mesa's llvmpipe and softpipe), which
// machines without a working GPU driver, virtual machines and remote desktops
// get.
bool draws_on_cpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    const std::string_view name = info.name;
    if (name != "opengl" && name != "opengles2") return false;
    // The renderer's context is current once it is made.
    constexpr unsigned gl_renderer = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* gl_name = get_string ? get_string(gl_renderer) : nullptr;
    if (!gl_name) return false;
    const std::string_view rasteriser(reinterpret_cast<const char*>(gl_name));
    constexpr std::array<std::string_view, 3> software{"llvmpipe", "softpipe", "Software Rasterizer"};
    return std::any_of(software.begin(), software.end(), [&](std::string_view s) { return rasteriser.find(s) != std::string_view::npos; });
}

}  // namespace

std::unique_ptr<Window> Window::open(const Cp437Font* font, std::string& error) {
    const SDL_Point size = initial_size();
    WindowPtr window(SDL_CreateWindow("MELOVRA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                                      SDL_WINDOW_RESIZABLE));
    if (!window) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window.get(), 160, 120);
    // No vsync: the pacer decides when a frame is shown, and presenting must
    // never block the machine.
    RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, 0));
    if (!renderer) {
        error = SDL_GetError();
        return nullptr;
    }
    const bool cpu = draws_on_cpu(renderer.get());
    return std::unique_ptr<Window>(new Window(std::move(window), std::move(renderer), font, cpu));
}

bool Window::shows(const VideoFrame& frame) const { return frame_ && same_picture(*frame_, frame); }

void Window::show(const VideoFrame& frame) {
    if (shows(frame)) return;
    frame_ = frame;
    image_ = frame_image(frame, font_);
    upload();
    dirty_ = true;
}

void Window::upload() {
    int w = 0, h = 0;
    if (source_) SDL_QueryTexture(source_.get(), nullptr, nullptr, &w, &h);
    if (!source_ || w != image_.width || h != image_.height) {
        source_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, image_.width, image_.height));
        if (source_) SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
        scaled_.reset();
    }
    if (source_) SDL_UpdateTexture(source_.get(), nullptr, image_.pixels.data(), image_.width * 3);
}

// Nearest-neighbour to a whole multiple at least as large as the target, then
// linear down to the target: square pixels stay sharp while the 1.2 stretch
// of the lines is spread evenly instead of doubling every fifth one.
SDL_Texture* Window::scaled_source(int w, int h) {
    if (drawn_on_cpu_ || !SDL_RenderTargetSupported(renderer_.get())) return source_.get();
    const int scale = std::max({1, (w + image_.width - 1) / image_.width, (h + image_.height - 1) / image_.height});
    if (!scaled_ || scale != scale_) {
        scaled_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, image_.width * scale,
                                        image_.height * scale));
        if (!scaled_) return source_.get();
        SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeLinear);
        scale_ = scale;
    }
    SDL_SetRenderTarget(renderer_.get(), scaled_.get());
    SDL_RenderCopy(renderer_.get(), source_.get(), nullptr, nullptr);
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    return scaled_.get();
}

void Window::draw_if_needed() {
    if (!dirty_) return;
    dirty_ = false;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
    const Rect r = picture_rect(out_w, out_h);
    // The border (overscan) colour fills what the picture leaves free, as
    // on the monitor's edge.
    const Rgb border = frame_ ? border_colour(*frame_) : Rgb{};
    SDL_SetRenderDrawColor(renderer_.get(), border.r, border.g, border.b, 0xFF);
    SDL_RenderClear(renderer_.get());
    if (source_) {
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_.get(), scaled_source(r.w, r.h), nullptr, &dst);
    }
    SDL_RenderPresent(renderer_.get());
}

void Window::toggle_fullscreen() {
    SDL_Window* w = window_.get();
    dirty_ = true;
    if (covering_) {
        // Back from covering the display by hand.
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowSize(w, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(w, windowed_.x, windowed_.y);
        covering_ = false;
        return;
    }
    const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (full || window_manager_present(w)) {
        SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // No window manager: the window itself is moved over the whole display,
    // which an X server does as asked.
    SDL_Rect display{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &display) != 0) return;
    SDL_GetWindowPosition(w, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(w, &windowed_.w, &windowed_.h);
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowPosition(w, display.x, display.y);
    SDL_SetWindowSize(w, display.w, display.h);
    covering_ = true;
}

void Window::save_screenshot() const {
    if (!frame_) return;
    const auto name = screenshot_name();
    try {
        write_view_png(name, *frame_, font_, screenshot_scale);
        fmt::print(stderr, "melovra: screenshot saved as {}\n", platform::printable_utf8(name.string()));
    } catch (const CaptureError& e) {
        fmt::print(stderr, "melovra: {}\n", platform::printable_utf8(e.what()));
    }
}

}  // namespace melovra::host::live
