#pragma once
// Rendered sound in the formats people keep music in, through libsndfile:
// FLAC (lossless, the card's 8-bit samples exactly), Ogg Vorbis, Ogg Opus and
// MP3. FLAC and Vorbis keep the card's rate; Opus and MP3 take only standard
// rates, so their input is resampled (libsoxr) to 48,000 and 44,100 Hz. WAV
// is the exact writer's (files/wav_writer.h).
#include <sndfile.h>
#include <soxr.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_file.h"

namespace melovra {

enum class SoundFormat { wav, flac, ogg, opus, mp3 };

// By name ("flac", "ogg", ...), case-insensitive.
std::optional<SoundFormat> sound_format_named(std::string_view name);
// By the file name's extension; WAV for any other name (and /dev/null).
SoundFormat sound_format_of(const std::filesystem::path& path);
std::string_view sound_format_name(SoundFormat format);
// The rate a format stores for the card's `rate`.
uint32_t stored_rate(SoundFormat format, uint32_t rate);

// libsndfile writes through the OutputFile (written aside and put in place
// when whole, or in place on a device or pipe), by its virtual I/O.
class SoundFileWriter {
public:
    // Nothing is encoded until the first bytes (their format opens the stream).
    SoundFileWriter(files::OutputFile out, SoundFormat format, std::string title);
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // The card's unsigned 8-bit frames, interleaved. Throws FileError.
    void write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels);
    // Flushes the resampler, ends the stream and puts the file in place.
    void finish();

    uint32_t file_rate() const { return file_rate_; }

    // libsndfile's virtual I/O, over out_ (public for its C callbacks).
    sf_count_t length() const { return static_cast<sf_count_t>(out_.size()); }
    sf_count_t seek(sf_count_t offset, int whence);
    sf_count_t put_bytes(const void* bytes, sf_count_t count);
    sf_count_t position() const { return position_; }

private:
    void open(uint32_t rate, uint8_t channels);
    void put(const float* frames, size_t count);
    [[noreturn]] void fail(const std::string& what) const;
    void rethrow_io_error();

    files::OutputFile out_;
    SoundFormat format_;
    std::string title_;
    SNDFILE* file_ = nullptr;
    soxr_t resampler_ = nullptr;
    uint8_t channels_ = 0;
    uint32_t file_rate_ = 0;
    sf_count_t position_ = 0;
    std::string io_error_;  // a write that failed under libsndfile, told after it returns
    std::vector<float> in_, out_samples_;
};

}  // namespace melovra
