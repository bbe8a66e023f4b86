// libsndfile and libsoxr (the encoded render formats) and SDL2 (`melovra
// play`) are opened when the command first calls them. Linked the ordinary
// way, they brought some fifty shared libraries (codecs, sound servers, X11,
// Wayland) into every run, 5,000 relocations and 450 page faults: several
// milliseconds before a render to WAV, which needs none of them. Each
// function the command uses is defined here under its own name, so the
// callers stay as they are, and forwards to the library's, looked up once.
#include <SDL.h>
#include <dlfcn.h>
#include <fmt/core.h>
#include <sndfile.h>
#include <soxr.h>

#include "command.h"

namespace {

using melovra::tools::ToolError;

class OnDemandLibrary {
public:
    OnDemandLibrary(const char* soname, const char* package) : soname_(soname), package_(package) {}

    // The library's function `name`, as type F; the library is opened at the
    // first call. Throws ToolError when the library or the function is missing.
    template <typename F>
    F* function(const char* name) {
        if (!handle_) handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw ToolError(fmt::format("{} cannot be opened ({}); install the Debian package {} (sudo apt install {})", soname_, dlerror(),
                                        package_, package_));
        void* f = dlsym(handle_, name);
        if (!f) throw ToolError(fmt::format("{} has no {}", soname_, name));
        return reinterpret_cast<F*>(f);
    }

private:
    const char* soname_;
    const char* package_;  // the Debian package that brings it
    void* handle_ = nullptr;  // kept open for the rest of the run
};

// The sonames of Debian's libsndfile1, libsoxr0 and libsdl2-2.0-0, whose
// -dev packages the build compiles against.
OnDemandLibrary sndfile_library("libsndfile.so.1", "libsndfile1");
OnDemandLibrary soxr_library("libsoxr.so.0", "libsoxr0");
OnDemandLibrary sdl_library("libSDL2-2.0.so.0", "libsdl2-2.0-0");

}  // namespace

// The function `name` of `library`, looked up at its first call.
#define MELOVRA_ON_DEMAND(library, name) static decltype(name)* const forward = library.function<decltype(name)>(#name)

extern "C" {

SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user) {
    MELOVRA_ON_DEMAND(sndfile_library, sf_open_virtual);
    return forward(io, mode, info, user);
}
const char* sf_strerror(SNDFILE* file) {
    MELOVRA_ON_DEMAND(sndfile_library, sf_strerror);
    return forward(file);
}
int sf_format_check(const SF_INFO* info) {
    MELOVRA_ON_DEMAND(sndfile_library, sf_format_check);
    return forward(info);
}
int sf_set_string(SNDFILE* file, int type, const char* text) {
    MELOVRA_ON_DEMAND(sndfile_library, sf_set_string);
    return forward(file, type, text);
}
sf_count_t sf_writef_float(SNDFILE* file, const float* frames, sf_count_t count) {
    MELOVRA_ON_DEMAND(sndfile_library, sf_writef_float);
    return forward(file, frames, count);
}
sf_count_t sf_write_short(SNDFILE* file, const short* samples, sf_count_t count) {
    MELOVRA_ON_DEMAND(sndfile_library, sf_write_short);
    return forward(file, samples, count);
}
int sf_close(SNDFILE* file) {
    MELOVRA_ON_DEMAND(sndfile_library, sf_close);
    return forward(file);
}

soxr_t soxr_create(double input_rate, double output_rate, unsigned channels, soxr_error_t* error,
                   const soxr_io_spec_t* io, const soxr_quality_spec_t* quality, const soxr_runtime_spec_t* runtime) {
    MELOVRA_ON_DEMAND(soxr_library, soxr_create);
    return forward(input_rate, output_rate, channels, error, io, quality, runtime);
}
soxr_error_t soxr_process(soxr_t resampler, soxr_in_t in, size_t in_length, size_t* in_done, soxr_out_t out,
                          size_t out_length, size_t* out_done) {
    MELOVRA_ON_DEMAND(soxr_library, soxr_process);
    return forward(resampler, in, in_length, in_done, out, out_length, out_done);
}
void soxr_delete(soxr_t resampler) {
    MELOVRA_ON_DEMAND(soxr_library, soxr_delete);
    forward(resampler);
}
soxr_quality_spec_t soxr_quality_spec(unsigned long recipe, unsigned long flags) {
    MELOVRA_ON_DEMAND(soxr_library, soxr_quality_spec);
    return forward(recipe, flags);
}
soxr_io_spec_t soxr_io_spec(soxr_datatype_t in, soxr_datatype_t out) {
    MELOVRA_ON_DEMAND(soxr_library, soxr_io_spec);
    return forward(in, out);
}

const char* SDL_GetError(void) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_GetError);
    return forward();
}
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* want, SDL_AudioSpec* have,
                                      int changes) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_OpenAudioDevice);
    return forward(device, capture, want, have, changes);
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_PauseAudioDevice);
    forward(device, pause);
}
int SDL_QueueAudio(SDL_AudioDeviceID device, const void* bytes, Uint32 length) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_QueueAudio);
    return forward(device, bytes, length);
}
Uint32 SDL_GetQueuedAudioSize(SDL_AudioDeviceID device) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_GetQueuedAudioSize);
    return forward(device);
}
void SDL_ClearQueuedAudio(SDL_AudioDeviceID device) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_ClearQueuedAudio);
    forward(device);
}
void SDL_CloseAudioDevice(SDL_AudioDeviceID device) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_CloseAudioDevice);
    forward(device);
}
void SDL_Delay(Uint32 ms) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_Delay);
    forward(ms);
}
int SDL_InitSubSystem(Uint32 flags) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_InitSubSystem);
    return forward(flags);
}
void SDL_QuitSubSystem(Uint32 flags) {
    MELOVRA_ON_DEMAND(sdl_library, SDL_QuitSubSystem);
    forward(flags);
}

}  // extern "C"
