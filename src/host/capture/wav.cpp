/*
 * Reserves room for the header with zeros, appends sound after it, and goes back to fill the
 * header in once the length is known. The first block fixes the format that finish() records.
 * Failed file calls become CaptureError through fail().
 */
#include "host/capture/wav.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace melovra::host {

namespace {

// Stores the low 16 bits with the low byte first, as RIFF wants: 22050 (0x5622) becomes 0x22,
// 0x56.
void put16(std::array<uint8_t, WavWriter::header_size>& h, size_t at, uint32_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::array<uint8_t, WavWriter::header_size>& h, size_t at, uint32_t v) {
    put16(h, at, v & 0xFFFF);
    put16(h, at + 2, v >> 16);
}

// The array of 5 counts the literal's terminating zero, which is not copied.
void put_tag(std::array<uint8_t, WavWriter::header_size>& h, size_t at, const char (&tag)[5]) {
    std::memcpy(h.data() + at, tag, 4);
}

// The canonical 44-byte header: RIFF, one 16-byte PCM fmt chunk, the data
// chunk's head. `padded` counts the pad byte RIFF adds after odd data.
std::array<uint8_t, WavWriter::header_size> header(uint32_t data, uint32_t padded, uint32_t rate, uint8_t channels) {
    std::array<uint8_t, WavWriter::header_size> h{};
    put_tag(h, 0, "RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36. Three data bytes give 40
    // here but 3 in the data chunk, which does not count the pad.
    put32(h, 4, 36 + padded);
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

WavWriter::WavWriter(const std::filesystem::path& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) fail("cannot create");
    const std::array<uint8_t, header_size> placeholder{};
    if (std::fwrite(placeholder.data(), 1, placeholder.size(), file_.get()) != placeholder.size()) fail("cannot write");
}

// Reads errno, so it must be called straight after the call that failed.
void WavWriter::fail(const char* what) const {
    throw CaptureError(fmt::format("{} the WAV capture {}: {}", what, path_.string(), std::strerror(errno)));
}

void WavWriter::write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels) {
    if (finished_ || bytes.empty()) return;
    // A rate of 0 means that no format has been taken yet.
    if (rate_ == 0) {
        rate_ = rate;
        channels_ = channels;
    } else if (rate != rate_ || channels != channels_) {
        format_changed_ = true;
    }
    // Checked before writing, so a refused block leaves the file and the count as they were. The
    // 64-bit sum cannot wrap at 4 GiB.
    if (data_size_ + bytes.size() > max_data_size) {
        throw CaptureError(fmt::format("the WAV capture {} would pass the 4 GiB a WAV file can hold", path_.string()));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) fail("cannot write");
    data_size_ += bytes.size();
}

void WavWriter::finish() {
    if (finished_) return;
    // Set before the work, so a call after a failure returns at once instead of padding again.
    finished_ = true;
    const bool odd = data_size_ % 2 != 0;
    // The pad must go in before the seek, while the position is still at the end of the data.
    if (odd && std::fputc(0, file_.get()) == EOF) fail("cannot write");
    const auto data = static_cast<uint32_t>(data_size_);
    const auto h = header(data, data + (odd ? 1 : 0), rate_ ? rate_ : empty_rate, channels_ ? channels_ : 1);
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0) fail("cannot rewind");
    if (std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size()) fail("cannot write");
    // release() gives up ownership first, so the deleter does not close the file again. Closing
    // flushes buffered bytes, so a write error may surface only here.
    if (std::fclose(file_.release()) != 0) fail("cannot close");
}

}  // namespace melovra::host
