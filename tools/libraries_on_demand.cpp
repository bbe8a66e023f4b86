// libsndfile and libsoxr (the encoded render formats) and SDL2 (`melovra
// play`) are opened when the command first calls them. Linked the ordinary
// way, they brought some fifty shared libraries (codecs, sound servers, X11,
// Wayland) into every run, 5,000 relocations and 450 page faults: several
// milliseconds before a render to WAV, which needs none of them. Each
// function the command uses is defined here under its own name, so the
// callers stay as they are, and calls its entry in the library's table of
// calls, which is filled from the library at the first call of any of them.
#include <SDL.h>
#include <dlfcn.h>
#include <fmt/core.h>
#include <sndfile.h>
#include <soxr.h>

#include "command.h"

namespace {

using melovra::tools::ToolError;

// A library opened for the rest of the run.
class OnDemandLibrary {
public:
    // Throws ToolError when the library cannot be opened: `package` is the
    // Debian package that brings it.
    OnDemandLibrary(const char* soname, const char* package)
        : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            throw ToolError(fmt::format("{} cannot be opened ({}); install the Debian package {} (sudo apt install {})",
                                        soname_, dlerror(), package, package));
        }
    }

    // The library's function `name`, as type F. Throws ToolError when it has none.
    template <typename F>
    F* function(const char* name) const {
        void* f = dlsym(handle_, name);
        if (!f) throw ToolError(fmt::format("{} has no {}", soname_, name));
        return reinterpret_cast<F*>(f);
    }

private:
    const char* soname_;
    void* handle_;  // never closed: the calls taken from it stay in use
};

// The sonames are those of Debian's libsndfile1, libsoxr0 and libsdl2-2.0-0,
// whose -dev packages the build compiles against. A table that cannot be
// filled throws, and the next call tries again.
struct SndfileCalls {
    decltype(&::sf_open_virtual) sf_open_virtual;
    decltype(&::sf_strerror) sf_strerror;
    decltype(&::sf_format_check) sf_format_check;
    decltype(&::sf_set_string) sf_set_string;
    decltype(&::sf_writef_float) sf_writef_float;
    decltype(&::sf_write_short) sf_write_short;
    decltype(&::sf_close) sf_close;
};

const SndfileCalls& sndfile_calls() {
    static const SndfileCalls calls = [] {
        const OnDemandLibrary library("libsndfile.so.1", "libsndfile1");
        return SndfileCalls{
            .sf_open_virtual = library.function<decltype(::sf_open_virtual)>("sf_open_virtual"),
            .sf_strerror = library.function<decltype(::sf_strerror)>("sf_strerror"),
            .sf_format_check = library.function<decltype(::sf_format_check)>("sf_format_check"),
            .sf_set_string = library.function<decltype(::sf_set_string)>("sf_set_string"),
            .sf_writef_float = library.function<decltype(::sf_writef_float)>("sf_writef_float"),
            .sf_write_short = library.function<decltype(::sf_write_short)>("sf_write_short"),
            .sf_close = library.function<decltype(::sf_close)>("sf_close"),
        };
    }();
    return calls;
}

struct SoxrCalls {
    decltype(&::soxr_create) soxr_create;
    decltype(&::soxr_process) soxr_process;
    decltype(&::soxr_delete) soxr_delete;
    decltype(&::soxr_quality_spec) soxr_quality_spec;
    decltype(&::soxr_io_spec) soxr_io_spec;
};

const SoxrCalls& soxr_calls() {
    static const SoxrCalls calls = [] {
        const OnDemandLibrary library("libsoxr.so.0", "libsoxr0");
        return SoxrCalls{
            .soxr_create = library.function<decltype(::soxr_create)>("soxr_create"),
            .soxr_process = library.function<decltype(::soxr_process)>("soxr_process"),
            .soxr_delete = library.function<decltype(::soxr_delete)>("soxr_delete"),
            .soxr_quality_spec = library.function<decltype(::soxr_quality_spec)>("soxr_quality_spec"),
            .soxr_io_spec = library.function<decltype(::soxr_io_spec)>("soxr_io_spec"),
        };
    }();
    return calls;
}

struct SdlCalls {
    decltype(&::SDL_GetError) SDL_GetError;
    decltype(&::SDL_OpenAudioDevice) SDL_OpenAudioDevice;
    decltype(&::SDL_PauseAudioDevice) SDL_PauseAudioDevice;
    decltype(&::SDL_QueueAudio) SDL_QueueAudio;
    decltype(&::SDL_GetQueuedAudioSize) SDL_GetQueuedAudioSize;
    decltype(&::SDL_ClearQueuedAudio) SDL_ClearQueuedAudio;
    decltype(&::SDL_CloseAudioDevice) SDL_CloseAudioDevice;
    decltype(&::SDL_Delay) SDL_Delay;
    decltype(&::SDL_InitSubSystem) SDL_InitSubSystem;
    decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem;
};

const SdlCalls& sdl_calls() {
    static const SdlCalls calls = [] {
        const OnDemandLibrary library("libSDL2-2.0.so.0", "libsdl2-2.0-0");
        return SdlCalls{
            .SDL_GetError = library.function<decltype(::SDL_GetError)>("SDL_GetError"),
            .SDL_OpenAudioDevice = library.function<decltype(::SDL_OpenAudioDevice)>("SDL_OpenAudioDevice"),
            .SDL_PauseAudioDevice = library.function<decltype(::SDL_PauseAudioDevice)>("SDL_PauseAudioDevice"),
            .SDL_QueueAudio = library.function<decltype(::SDL_QueueAudio)>("SDL_QueueAudio"),
            .SDL_GetQueuedAudioSize = library.function<decltype(::SDL_GetQueuedAudioSize)>("SDL_GetQueuedAudioSize"),
            .SDL_ClearQueuedAudio = library.function<decltype(::SDL_ClearQueuedAudio)>("SDL_ClearQueuedAudio"),
            .SDL_CloseAudioDevice = library.function<decltype(::SDL_CloseAudioDevice)>("SDL_CloseAudioDevice"),
            .SDL_Delay = library.function<decltype(::SDL_Delay)>("SDL_Delay"),
            .SDL_InitSubSystem = library.function<decltype(::SDL_InitSubSystem)>("SDL_InitSubSystem"),
            .SDL_QuitSubSystem = library.function<decltype(::SDL_QuitSubSystem)>("SDL_QuitSubSystem"),
        };
    }();
    return calls;
}

}  // namespace

extern "C" {

SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user) {
    return sndfile_calls().sf_open_virtual(io, mode, info, user);
}
const char* sf_strerror(SNDFILE* file) { return sndfile_calls().sf_strerror(file); }
int sf_format_check(const SF_INFO* info) { return sndfile_calls().sf_format_check(info); }
int sf_set_string(SNDFILE* file, int type, const char* text) { return sndfile_calls().sf_set_string(file, type, text); }
sf_count_t sf_writef_float(SNDFILE* file, const float* frames, sf_count_t count) {
    return sndfile_calls().sf_writef_float(file, frames, count);
}
sf_count_t sf_write_short(SNDFILE* file, const short* samples, sf_count_t count) {
    return sndfile_calls().sf_write_short(file, samples, count);
}
int sf_close(SNDFILE* file) { return sndfile_calls().sf_close(file); }

soxr_t soxr_create(double input_rate, double output_rate, unsigned channels, soxr_error_t* error,
                   const soxr_io_spec_t* io, const soxr_quality_spec_t* quality, const soxr_runtime_spec_t* runtime) {
    return soxr_calls().soxr_create(input_rate, output_rate, channels, error, io, quality, runtime);
}
soxr_error_t soxr_process(soxr_t resampler, soxr_in_t in, size_t in_length, size_t* in_done, soxr_out_t out,
                          size_t out_length, size_t* out_done) {
    return soxr_calls().soxr_process(resampler, in, in_length, in_done, out, out_length, out_done);
}
void soxr_delete(soxr_t resampler) { soxr_calls().soxr_delete(resampler); }
soxr_quality_spec_t soxr_quality_spec(unsigned long recipe, unsigned long flags) {
    return soxr_calls().soxr_quality_spec(recipe, flags);
}
soxr_io_spec_t soxr_io_spec(soxr_datatype_t in, soxr_datatype_t out) { return soxr_calls().soxr_io_spec(in, out); }

const char* SDL_GetError(void) { return sdl_calls().SDL_GetError(); }
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* want, SDL_AudioSpec* have,
                                      int changes) {
    return sdl_calls().SDL_OpenAudioDevice(device, capture, want, have, changes);
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause) { sdl_calls().SDL_PauseAudioDevice(device, pause); }
int SDL_QueueAudio(SDL_AudioDeviceID device, const void* bytes, Uint32 length) {
    return sdl_calls().SDL_QueueAudio(device, bytes, length);
}
Uint32 SDL_GetQueuedAudioSize(SDL_AudioDeviceID device) { return sdl_calls().SDL_GetQueuedAudioSize(device); }
void SDL_ClearQueuedAudio(SDL_AudioDeviceID device) { sdl_calls().SDL_ClearQueuedAudio(device); }
void SDL_CloseAudioDevice(SDL_AudioDeviceID device) { sdl_calls().SDL_CloseAudioDevice(device); }
void SDL_Delay(Uint32 ms) { sdl_calls().SDL_Delay(ms); }
int SDL_InitSubSystem(Uint32 flags) { return sdl_calls().SDL_InitSubSystem(flags); }
void SDL_QuitSubSystem(Uint32 flags) { sdl_calls().SDL_QuitSubSystem(flags); }

}  // extern "C"
