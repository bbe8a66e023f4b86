/*
 * Encodes the card's bytes with libsndfile, which writes back through callbacks into the same
 * SoundFileWriter and so into its OutputFile. The first write opens the encoder and, where the
 * format's rate differs from the card's, a resampler; samples then go on as shorts for FLAC and as
 * floats otherwise. Errors inside a callback are parked in io_error_ and thrown once libsndfile
 * has returned. finish must come last: it drains the resampler, closes the encoder and only then
 * commits the output.
 */
#include "render/sound_file.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "files/file_error.h"
#include "platform/ascii_case.h"

namespace melovra {

namespace {

struct FormatInfo {
    SoundFormat format;
    std::string_view name;
    int sndfile_format;   // 0: not through libsndfile
    uint32_t fixed_rate;  // 0: the card's own
};

// info() dereferences its search result unchecked, so a new SoundFormat needs a row here. The 0 in
// the WAV row makes sf_format_check refuse it if a SoundFileWriter is ever opened with that
// format.
constexpr std::array formats{
    FormatInfo{SoundFormat::wav, "wav", 0, 0},
    FormatInfo{SoundFormat::flac, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 0},
    FormatInfo{SoundFormat::ogg, "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
    FormatInfo{SoundFormat::opus, "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48'000},
    FormatInfo{SoundFormat::mp3, "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44'100},
};

const FormatInfo& info(SoundFormat format) {
    return *std::find_if(formats.begin(), formats.end(), [format](const FormatInfo& f) { return f.format == format; });
}

// The card's unsigned byte as a sample of full scale 1.
float as_float(uint8_t b) { return static_cast<float>(int{b} - 128) / 128.0f; }

}  // namespace

std::optional<SoundFormat> sound_format_named(std::string_view name) {
    const std::string n = platform::lower_case(name);
    for (const FormatInfo& f : formats) {
        if (f.name == n) return f.format;
    }
    return std::nullopt;
}

SoundFormat sound_format_of(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    // extension() keeps its dot, which substr(1) removes; on an empty string substr(1) would
    // throw, hence the test. "song.FLAC" gives flac, "song" falls back to WAV.
    return sound_format_named(ext.empty() ? ext : ext.substr(1)).value_or(SoundFormat::wav);
}

std::string_view sound_format_name(SoundFormat format) { return info(format).name; }

uint32_t stored_rate(SoundFormat format, uint32_t rate) {
    const uint32_t fixed = info(format).fixed_rate;
    return fixed != 0 ? fixed : rate;
}

namespace {

SoundFileWriter& writer(void* user) { return *static_cast<SoundFileWriter*>(user); }

// `user` is the `this` that open hands to sf_open_virtual, so the writer has to stay at one
// address while the encoder is open.
SF_VIRTUAL_IO virtual_io{
    .get_filelen = [](void* user) { return writer(user).length(); },
    .seek = [](sf_count_t offset, int whence, void* user) { return writer(user).seek(offset, whence); },
    .read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; },  // the writers never read back
    .write = [](const void* bytes, sf_count_t count, void* user) { return writer(user).put_bytes(bytes, count); },
    .tell = [](void* user) { return writer(user).position(); },
};

}  // namespace

SoundFileWriter::SoundFileWriter(files::OutputFile out, SoundFormat format, std::string title)
    : out_(std::move(out)), format_(format), title_(std::move(title)) {}

SoundFileWriter::~SoundFileWriter() {
    if (resampler_) soxr_delete(resampler_);
    // Closing may still call back into put_bytes; out_ is alive for that, since members are
    // destroyed after this body.
    if (file_) sf_close(file_);  // never finished: the OutputFile leaves nothing behind
}

void SoundFileWriter::fail(const std::string& what) const {
    throw files::FileError(fmt::format("{}: {}", out_.name(), what));
}

// Positions from 0 up to length() are accepted, the end included; anything else returns -1 and
// leaves position_ alone. With 100 bytes written, SEEK_END and -10 give 90.
sf_count_t SoundFileWriter::seek(sf_count_t offset, int whence) {
    const sf_count_t from = whence == SEEK_CUR ? position_ : whence == SEEK_END ? length() : 0;
    if (from + offset < 0 || from + offset > length()) return -1;
    position_ = from + offset;
    return position_;
}

// Appends at the end; a header written again over what was written goes
// there in place, which only a file written aside can take. A device or pipe
// keeps the header it got first, as a stream does (FLAC's then says "length
// unknown", MP3 has no seek table): players read it to its end all the same.
sf_count_t SoundFileWriter::put_bytes(const void* bytes, sf_count_t count) {
    // After a first failure nothing more is written, which also keeps the first message from being
    // replaced.
    if (!io_error_.empty() || count < 0) return 0;
    try {
        std::span<const uint8_t> data(static_cast<const uint8_t*>(bytes), static_cast<size_t>(count));
        const auto at = static_cast<uint64_t>(position_);
        if (at < out_.size()) {
            // With 100 bytes in the file, position 90 and 20 bytes to write, 10 fall on old bytes
            // and 10 are appended. Where the output cannot be rewritten the first 10 are dropped,
            // yet the full count is reported so that libsndfile carries on.
            const size_t over = static_cast<size_t>(std::min<uint64_t>(out_.size() - at, data.size()));
            if (out_.rewritable()) out_.rewrite(at, data.first(over));
            data = data.subspan(over);
        }
        if (!data.empty()) out_.write(data);
        position_ += count;
        return count;
    } catch (const std::exception& e) {
        // An exception must not unwind through libsndfile's C frames, so its text is kept for
        // rethrow_io_error and a count of 0 signals the failure.
        io_error_ = e.what();
        return 0;
    }
}

void SoundFileWriter::rethrow_io_error() {
    if (!io_error_.empty()) throw files::FileError(io_error_);
}

void SoundFileWriter::open(uint32_t rate, uint8_t channels) {
    channels_ = channels;
    file_rate_ = stored_rate(format_, rate);
    SF_INFO sf{};
    sf.samplerate = static_cast<int>(file_rate_);
    sf.channels = channels;
    sf.format = info(format_).sndfile_format;
    if (!sf_format_check(&sf)) fail(fmt::format("{} cannot hold {} Hz with {} channels", sound_format_name(format_), file_rate_, channels));
    file_ = sf_open_virtual(&virtual_io, SFM_WRITE, &sf, this);
    // Opening may already write a header; a failed write is reported ahead of libsndfile's own,
    // vaguer error.
    rethrow_io_error();
    if (!file_) fail(fmt::format("cannot encode ({})", sf_strerror(nullptr)));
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
    if (channels != channels_) fail("the sound changed its number of channels");
    // Whole frames only: odd bytes at the end of `bytes` are left out, not carried to the next
    // call.
    const size_t frames = bytes.size() / channels_;
    if (format_ == SoundFormat::flac) {
        // Shorts go to 8-bit FLAC by dropping the low byte: exact.
        std::vector<short> samples(frames * channels_);
        // Byte 200 becomes 72 * 256 = 18432, and byte 0 becomes -32768, the lowest value a short
        // holds.
        std::transform(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(samples.size()), samples.begin(),
                       [](uint8_t b) { return static_cast<short>((int{b} - 128) * 256); });
        const sf_count_t written = sf_write_short(file_, samples.data(), static_cast<sf_count_t>(samples.size()));
        rethrow_io_error();
        if (written != static_cast<sf_count_t>(samples.size())) fail(fmt::format("cannot write ({})", sf_strerror(file_)));
        return;
    }
    in_.resize(frames * channels_);
    std::transform(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(in_.size()), in_.begin(), as_float);
    if (!resampler_) {
        put(in_.data(), frames);
        return;
    }
    // 1000 frames from 22,050 to 48,000 Hz give 2176 + 64 = 2240 frames of room. The resampler
    // holds input back between calls, so a call's output can differ a little from the plain ratio;
    // `done` says how much came.
    out_samples_.resize((frames * file_rate_ / rate + 64) * channels_);
    size_t done = 0;
    if (soxr_error_t e = soxr_process(resampler_, in_.data(), frames, nullptr, out_samples_.data(), out_samples_.size() / channels_, &done)) {
        fail(fmt::format("cannot resample: {}", e));
    }
    put(out_samples_.data(), done);
}

void SoundFileWriter::put(const float* frames, size_t count) {
    const auto n = static_cast<sf_count_t>(count);
    if (count == 0) return;
    const sf_count_t written = sf_writef_float(file_, frames, n);
    rethrow_io_error();
    if (written != n) fail(fmt::format("cannot write ({})", sf_strerror(file_)));
}

void SoundFileWriter::finish() {
    if (!file_) open(22'050, 1);  // nothing rendered: an empty file all the same
    if (resampler_) {
        // The resampler's delay line: what it still holds of the input.
        constexpr size_t chunk = 4096;
        out_samples_.resize(chunk * channels_);
        size_t done = 0;
        // A null input tells soxr that the sound has ended; it is asked again until it returns no
        // frames, otherwise the tail would be lost.
        do {
            if (soxr_error_t e = soxr_process(resampler_, nullptr, 0, nullptr, out_samples_.data(), chunk, &done)) {
                fail(fmt::format("cannot resample: {}", e));
            }
            put(out_samples_.data(), done);
        } while (done > 0);
    }
    const int closed = sf_close(file_);
    // Cleared before anything can throw, so the destructor does not close the handle a second
    // time.
    file_ = nullptr;
    rethrow_io_error();
    if (closed != 0) fail("cannot finish the file");
    // Comes after sf_close, which may still write the stream's end or its header through out_.
    out_.commit();
}

}  // namespace melovra
