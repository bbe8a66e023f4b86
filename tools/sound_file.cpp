/*
 * Writes rendered 8-bit sound to a compressed file through libsndfile, and maps format names and
 * extensions to formats. The first write opens a partial file beside the target, since only then
 * are the rate and channel count known. Samples then go straight to libsndfile, or first through
 * soxr when the format has a fixed rate. Finishing drains the resampler, closes the file and
 * renames it onto the target; a writer destroyed before that removes the partial file, so the
 * target name only ever receives a completed one.
 */
#include "sound_file.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "command.h"

namespace melovra::tools {

namespace {

struct FormatInfo {
    SoundFormat format;
    std::string_view name;
    int sndfile_format;   // 0: not through libsndfile
    uint32_t fixed_rate;  // 0: the card's own
};

constexpr std::array formats{
    FormatInfo{SoundFormat::wav, "wav", 0, 0},
    FormatInfo{SoundFormat::flac, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 0},
    FormatInfo{SoundFormat::ogg, "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
    FormatInfo{SoundFormat::opus, "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48'000},
    FormatInfo{SoundFormat::mp3, "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44'100},
};

// Precondition: the format has a row in the table, as the search result is dereferenced unchecked.
// A new SoundFormat value needs its row there first.
const FormatInfo& info(SoundFormat format) {
    return *std::find_if(formats.begin(), formats.end(), [format](const FormatInfo& f) { return f.format == format; });
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F may have.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The card's unsigned byte as a sample of full scale 1.
float as_float(uint8_t b) { return static_cast<float>(int{b} - 128) / 128.0f; }

}  // namespace

std::optional<SoundFormat> sound_format_named(std::string_view name) {
    const std::string n = lower(name);
    for (const FormatInfo& f : formats) {
        if (f.name == n) return f.format;
    }
    return std::nullopt;
}

// The dot is dropped before the lookup, so "a.FLAC" looks up "FLAC" and finds flac whatever its
// case. An unknown extension falls back to WAV rather than failing.
SoundFormat sound_format_of(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    return sound_format_named(ext.empty() ? ext : ext.substr(1)).value_or(SoundFormat::wav);
}

std::string_view sound_format_name(SoundFormat format) { return info(format).name; }

// A rate of 22,222 stays 22,222 for FLAC but becomes 48,000 for Opus. When the result differs from
// the input rate, open() sets up a resampler.
uint32_t stored_rate(SoundFormat format, uint32_t rate) {
    const uint32_t fixed = info(format).fixed_rate;
    return fixed != 0 ? fixed : rate;
}

SoundFileWriter::SoundFileWriter(std::filesystem::path path, SoundFormat format, std::string title)
    : path_(std::move(path)), format_(format), title_(std::move(title)) {
    partial_ = path_;
    partial_ += ".partial";
}

SoundFileWriter::~SoundFileWriter() {
    if (resampler_) soxr_delete(resampler_);
    // finish() clears file_ once it has closed it, so this branch runs only for a file still open,
    // after a failure or an abandoned render.
    if (file_) {
        sf_close(file_);
        std::error_code ec;
        std::filesystem::remove(partial_, ec);  // never finished: nothing left behind
    }
}

void SoundFileWriter::fail(const std::string& what) const { throw ToolError(fmt::format("{}: {}", path_.string(), what)); }

void SoundFileWriter::open(uint32_t rate, uint8_t channels) {
    channels_ = channels;
    file_rate_ = stored_rate(format_, rate);
    SF_INFO sf{};
    sf.samplerate = static_cast<int>(file_rate_);
    sf.channels = channels;
    sf.format = info(format_).sndfile_format;
    // WAV's table entry of 0 is no libsndfile format, so a writer made for WAV stops here, before
    // a file is created.
    if (!sf_format_check(&sf)) fail(fmt::format("{} cannot hold {} Hz with {} channels", sound_format_name(format_), file_rate_, channels));
    file_ = sf_open(partial_.c_str(), SFM_WRITE, &sf);
    // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
    if (!file_) fail(fmt::format("cannot create ({})", sf_strerror(nullptr)));
    if (!title_.empty()) sf_set_string(file_, SF_STR_TITLE, title_.c_str());
    sf_set_string(file_, SF_STR_SOFTWARE, "melovra render");
    if (file_rate_ != rate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler_ = soxr_create(rate, file_rate_, channels, &error, &io, &quality, nullptr);
        if (!resampler_) fail(fmt::format("cannot resample: {}", error));
    }
}

void SoundFileWriter::write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) {
    if (!file_) open(rate, channels);
    // The file header and the resampler are fixed to the first call's channel count, so a later
    // change cannot be followed.
    if (channels != channels_) fail("the sound changed its number of channels");
    // Bytes after the last whole frame are dropped: 5 stereo bytes make 2 frames.
    const size_t frames = bytes.size() / channels_;
    if (format_ == SoundFormat::flac) {
        // Shorts go to 8-bit FLAC by dropping the low byte: exact.
        std::vector<short> samples(frames * channels_);
        // Byte 200 becomes 72 * 256 = 18,432, whose high byte is 72 again; byte 128, silence,
        // becomes 0.
        std::transform(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(samples.size()), samples.begin(),
                       [](uint8_t b) { return static_cast<short>((int{b} - 128) * 256); });
        if (sf_write_short(file_, samples.data(), static_cast<sf_count_t>(samples.size())) != static_cast<sf_count_t>(samples.size()))
            fail(fmt::format("cannot write ({})", sf_strerror(file_)));
        return;
    }
    in_.resize(frames * channels_);
    std::transform(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(in_.size()), in_.begin(), as_float);
    if (!resampler_) {
        put(in_.data(), frames);
        return;
    }
    // Room for the converted frames plus 64 spare: 1,000 frames from 22,222 to 48,000 Hz give
    // 2,160 + 64 = 2,224.
    out_.resize((frames * file_rate_ / rate + 64) * channels_);
    size_t done = 0;
    if (soxr_error_t e = soxr_process(resampler_, in_.data(), frames, nullptr, out_.data(), out_.size() / channels_, &done)) {
        fail(fmt::format("cannot resample: {}", e));
    }
    put(out_.data(), done);
}

void SoundFileWriter::put(const float* frames, size_t count) {
    const auto n = static_cast<sf_count_t>(count);
    if (count > 0 && sf_writef_float(file_, frames, n) != n) fail(fmt::format("cannot write ({})", sf_strerror(file_)));
}

void SoundFileWriter::finish() {
    if (!file_) open(22'050, 1);  // nothing rendered: an empty file all the same
    if (resampler_) {
        // The resampler's delay line: what it still holds of the input.
        out_.resize(4096 * channels_);
        size_t done = 0;
        // Null input tells soxr that no more is coming; it is asked again until it returns no
        // frames, or the end of the sound would be cut off.
        do {
            if (soxr_error_t e = soxr_process(resampler_, nullptr, 0, nullptr, out_.data(), 4096, &done)) fail(fmt::format("cannot resample: {}", e));
            put(out_.data(), done);
        } while (done > 0);
    }
    const int closed = sf_close(file_);
    // Cleared before any fail() below, so the destructor does not close the handle a second time.
    file_ = nullptr;
    std::error_code ec;
    if (closed != 0) {
        std::filesystem::remove(partial_, ec);
        fail("cannot write");
    }
    std::filesystem::rename(partial_, path_, ec);
    if (ec) {
        std::filesystem::remove(partial_, ec);
        fail("cannot create");
    }
}

}  // namespace melovra::tools
