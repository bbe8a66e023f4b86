/*
 * Gives three ways of storing sound one interface, chosen once in open_sound_sink. Each sink takes
 * over the OutputFile and passes write and finish straight on to what it wraps; the file is
 * completed by finish, so a caller has to end with it.
 */
#include "render/sound_sink.h"

#include <utility>

#include "files/wav_writer.h"

namespace melovra {

namespace {

// Stores the bare bytes and ignores rate and channel count, so nothing in the file tells a reader
// either of them.
class RawSink : public SoundSink {
public:
    explicit RawSink(files::OutputFile out) : out_(std::move(out)) {}
    void write(std::span<const uint8_t> bytes, uint32_t, uint8_t) override { out_.write(bytes); }
    void finish() override { out_.commit(); }

private:
    files::OutputFile out_;
};

class WavSink : public SoundSink {
public:
    explicit WavSink(files::OutputFile out) : wav_(std::move(out)) {}
    void write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) override {
        wav_.write(bytes, rate, channels);
    }
    void finish() override { wav_.finish(); }

private:
    files::WavWriter wav_;
};

class EncodedSink : public SoundSink {
public:
    EncodedSink(files::OutputFile out, SoundFormat format, std::string title)
        : encoder_(std::move(out), format, std::move(title)) {}
    void write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) override {
        encoder_.write(bytes, rate, channels);
    }
    void finish() override { encoder_.finish(); }

private:
    SoundFileWriter encoder_;
};

}  // namespace

std::unique_ptr<SoundSink> open_sound_sink(files::OutputFile out, std::optional<SoundFormat> format,
                                           std::string title) {
    // No format means raw bytes. WAV is split off before EncodedSink, whose encoder has no
    // libsndfile format for it; the title is used by EncodedSink alone.
    if (!format) return std::make_unique<RawSink>(std::move(out));
    if (*format == SoundFormat::wav) return std::make_unique<WavSink>(std::move(out));
    return std::make_unique<EncodedSink>(std::move(out), *format, std::move(title));
}

}  // namespace melovra
