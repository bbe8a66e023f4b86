#include "host/live/quiet_sound_library.h"

#include <dlfcn.h>

namespace melovra::host::live {

namespace {

// snd_lib_error_handler_t of <alsa/error.h>.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quiet_sound_library_errors() {
    // Opened once and kept for the rest of the run: closing it could unload
    // the library, handler and all, before SDL opens it again.
    static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    if (const auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(ignore_alsa_error);
}

}  // namespace melovra::host::live
