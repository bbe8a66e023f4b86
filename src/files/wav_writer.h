#pragma once
// A WAV file of unsigned 8-bit PCM, written as the bytes come. The header is
// valid at every moment: it is written first (8-bit mono at empty_rate, no
// data, until the first bytes tell the format) and its sizes are brought up
// to date after the first bytes, after every second of sound and by
// finish(); it never claims more data than the file holds, even after a
// write failed half way. A device or pipe, which cannot be written twice in a
// place, gets the streaming header instead: the largest sizes RIFF can say,
// which readers take as "to the end of the stream".
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "files/output_file.h"

namespace melovra::files {

class WavWriter {
public:
    static constexpr size_t header_size = 44;
    // RIFF sizes are 32-bit; the data chunk must leave room for the header.
    static constexpr uint64_t max_data_size = 0xFFFF'FFFFull - 36 - 1;
    static constexpr uint32_t empty_rate = 22'050;

    // Throws FileError, as do the calls below.
    explicit WavWriter(OutputFile out);
    explicit WavWriter(const std::filesystem::path& path) : WavWriter(OutputFile(path)) {}

    // The format is the one of the first bytes written; a file with no bytes
    // says 8-bit mono at `empty_rate`.
    void write(std::span<const uint8_t> bytes, uint32_t rate, uint8_t channels);
    // Pads the data chunk to an even length, writes the final header and puts
    // the file in place (OutputFile::commit). After a failed write, the file
    // is finished with what reached it. Idempotent.
    void finish();

    uint64_t data_size() const { return data_size_; }
    uint32_t rate() const { return rate_; }
    uint8_t channels() const { return channels_; }
    // Whether bytes arrived in another format than the first ones (they are
    // kept, but the header can tell only one format).
    bool format_changed() const { return format_changed_; }

private:
    void write_header(uint32_t padded);

    OutputFile out_;
    uint64_t data_size_ = 0;
    uint64_t next_update_ = 0;  // data size at which the header is brought up to date next
    uint32_t rate_ = 0;
    uint8_t channels_ = 0;
    bool header_written_ = false;
    bool failed_ = false;
    bool format_changed_ = false;
    bool finished_ = false;
};

}  // namespace melovra::files
