#include "files/wav_writer.h"

#include <fmt/format.h>

#include <cstring>
#include <utility>

#include "files/file_error.h"

namespace melovra::files {

namespace {

using Header = std::array<uint8_t, WavWriter::header_size>;

// Sizes a stream's header gives, its length being unknown.
constexpr uint32_t streaming_size = 0xFFFF'FFFF;

void put16(Header& h, size_t at, uint32_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Header& h, size_t at, uint32_t v) {
    put16(h, at, v & 0xFFFF);
    put16(h, at + 2, v >> 16);
}

void put_tag(Header& h, size_t at, const char (&tag)[5]) { std::memcpy(h.data() + at, tag, 4); }

// The canonical 44-byte header: RIFF, one 16-byte PCM fmt chunk, the data
// chunk's head. `riff` is the RIFF chunk's size, which counts the pad byte
// after odd data.
Header header(uint32_t data, uint32_t riff, uint32_t rate, uint8_t channels) {
    Header h{};
    put_tag(h, 0, "RIFF");
    put32(h, 4, riff);
    put_tag(h, 8, "WAVE");
    put_tag(h, 12, "fmt ");
    put32(h, 16, 16);
    put16(h, 20, 1);  // PCM
    put16(h, 22, channels);
    put32(h, 24, rate);
    put32(h, 28, rate * channels);  // bytes per second at one byte per sample
    put16(h, 32, channels);         // block align
    put16(h, 34, 8);                // bits per sample
    put_tag(h, 36, "data");
    put32(h, 40, data);
    return h;
}

}  // namespace

WavWriter::WavWriter(OutputFile out) : out_(std::move(out)) {
    if (out_.rewritable()) write_header(0);
}

// The sizes of what the file holds now, `padded` being the data plus its
// pad byte once there is one. A stream's first and only header says
// "unknown" unless the stream is already complete.
void WavWriter::write_header(uint32_t padded) {
    const uint32_t rate = rate_ ? rate_ : empty_rate;
    const uint8_t channels = channels_ ? channels_ : 1;
    const auto data = static_cast<uint32_t>(data_size_);
    const bool known = out_.rewritable() || finished_;
    const Header h = known ? header(data, 36 + padded, rate, channels) : header(streaming_size, streaming_size, rate, channels);
    if (!header_written_) out_.write(h);
    else if (out_.rewritable()) out_.rewrite(0, h);
    header_written_ = true;
}

void WavWriter::write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) {
    if (finished_ || failed_ || bytes.empty()) return;
    const bool first = rate_ == 0;
    if (first) {
        rate_ = rate;
        channels_ = channels;
    } else if (rate != rate_ || channels != channels_) {
        format_changed_ = true;
    }
    if (data_size_ + bytes.size() > max_data_size) {
        failed_ = true;
        throw FileError(fmt::format("{}: would pass the 4 GiB a WAV file can hold", out_.name()));
    }
    if (!header_written_) write_header(0);
    try {
        out_.write(bytes);
    } catch (const FileError&) {
        failed_ = true;
        data_size_ = out_.size() > header_size ? out_.size() - header_size : 0;
        throw;
    }
    data_size_ += bytes.size();
    if (first || data_size_ >= next_update_) {
        write_header(static_cast<uint32_t>(data_size_));
        next_update_ = data_size_ + uint64_t{rate_} * channels_;  // a second of sound from here
    }
}

void WavWriter::finish() {
    if (finished_) return;
    finished_ = true;
    uint64_t padded = data_size_;
    if (data_size_ % 2 != 0 && !failed_) {
        const uint8_t pad = 0;
        out_.write(std::span(&pad, 1));
        ++padded;
    }
    write_header(static_cast<uint32_t>(padded));
    out_.commit();
}

}  // namespace melovra::files
