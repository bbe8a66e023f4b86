#pragma once
// A WAV file of unsigned 8-bit PCM, written as the bytes come: a placeholder
// header first, the sizes filled in by finish() once the length is known.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

#include "host/capture/capture_error.h"

namespace melovra::host {

class WavWriter {
public:
    static constexpr size_t header_size = 44;
    // RIFF sizes are 32-bit; the data chunk must leave room for the header.
    static constexpr uint64_t max_data_size = 0xFFFF'FFFFull - 36 - 1;

    // Creates (or truncates) the file. Throws CaptureError.
    explicit WavWriter(const std::filesystem::path& path);

    // The format is the one of the first bytes written; a file with no bytes
    // says 8-bit mono at `empty_rate`.
    void write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels);
    // Pads the data chunk to an even length and writes the header. Idempotent.
    void finish();

    uint64_t data_size() const { return data_size_; }
    uint32_t rate() const { return rate_; }
    uint8_t channels() const { return channels_; }
    // Whether bytes arrived in another format than the first ones (they are
    // kept, but the header can tell only one format).
    bool format_changed() const { return format_changed_; }

    static constexpr uint32_t empty_rate = 22'050;

private:
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    void fail(const char* what) const;

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Close> file_;
    uint64_t data_size_ = 0;
    uint32_t rate_ = 0;
    uint8_t channels_ = 0;
    bool format_changed_ = false;
    bool finished_ = false;
};

}  // namespace melovra::host
