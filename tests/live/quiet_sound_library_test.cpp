// ALSA's own error lines, which it prints on stderr where SDL's audio finds
// no device, are silenced by quiet_sound_library_errors(): a PCM device that
// does not exist is opened through the library as SDL would, once before
// and once after.
#include "host/live/quiet_sound_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using melovra::test_support::TempDir;

// snd_pcm_open of <alsa/pcm.h>; stream 0 is playback.
using PcmOpen = int (*)(void** pcm, const char* name, int stream, int mode);

// What ALSA printed on stderr while opening the PCM device `name`; the open
// must fail.
std::string stderr_of_opening(PcmOpen open, const char* name) {
    const TempDir dir;
    const auto path = dir / "stderr";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* capture = std::fopen(path.c_str(), "w");
    dup2(fileno(capture), STDERR_FILENO);
    void* pcm = nullptr;
    const int result = open(&pcm, name, 0, 0);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(capture);
    EXPECT_LT(result, 0) << name << " opened";
    return melovra::test_support::read_text(path);
}

TEST(QuietSoundLibrary, AlsaPrintsNothingOfItsOwnOnceQuieted) {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) GTEST_SKIP() << "no libasound.so.2 here: nothing to quiet";
    const auto open = reinterpret_cast<PcmOpen>(dlsym(alsa, "snd_pcm_open"));
    ASSERT_NE(open, nullptr);

    const std::string before = stderr_of_opening(open, "melovra_no_such_device");
    EXPECT_NE(before.find("ALSA lib"), std::string::npos) << "ALSA said nothing even before: the test proves nothing\n"
                                                          << before;
    melovra::host::live::quiet_sound_library_errors();
    EXPECT_EQ(stderr_of_opening(open, "melovra_no_such_device"), "");
    dlclose(alsa);
}

}  // namespace
