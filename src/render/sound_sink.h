#pragma once
// Where rendered sound goes: one sink, chosen once by the output's format,
// each writing through its files::OutputFile (written aside, put in place
// when whole) — the bare bytes, the exact 8-bit WAV, or a format encoded
// through libsndfile.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "files/output_file.h"
#include "render/sound_file.h"

namespace melovra {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // The card's unsigned 8-bit frames, interleaved, as the stream hands
    // them on. Throws FileError.
    virtual void write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) = 0;
    // Completes the file and puts it in place. A sink destroyed unfinished
    // leaves nothing behind (or an old file as it was).
    virtual void finish() = 0;
};

// The sink for `format`, or for the bare bytes when there is none. `title`
// goes into the file's tags where the format has them.
std::unique_ptr<SoundSink> open_sound_sink(files::OutputFile out, std::optional<SoundFormat> format, std::string title);

}  // namespace melovra
