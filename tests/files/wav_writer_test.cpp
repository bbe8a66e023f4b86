/*
 * Checks the WAV files that WavWriter leaves behind by reading their bytes back and parsing the
 * 44-byte header. header_of does the parsing, and the tests compare the sizes it returns with the
 * real length of the file. They cover a finished file, one still being written, a named pipe and a
 * folder that runs out of space. In a folder the writer works under a temporary name, and the file
 * gets its final name at finish().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files/file_error.h"
#include "files/wav_writer.h"
#include "support/files.h"
#include "support/full_folder.h"
#include "support/little_endian.h"
#include "support/temp_dir.h"

using namespace melovra::files;
using melovra::test_support::le16;
using melovra::test_support::le32;
using melovra::test_support::read_bytes;
using melovra::test_support::TempDir;

namespace {

struct Header {
    // format, channels, align and bits take two bytes in the file and are widened here. The order
    // must match the braced list that header_of returns.
    uint32_t riff_size, fmt_size, format, channels, rate, byte_rate, align, bits, data_size;
};

// b must hold at least 44 bytes, as the last field read covers bytes 40 to 43. The checks are
// EXPECTs because ASSERT needs a void function, so the fields are read even after a wrong tag.
Header header_of(const std::vector<uint8_t>& b) {
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    return {le32(b, 4), le32(b, 16), le16(b, 20), le16(b, 22), le32(b, 24), le32(b, 28), le16(b, 32), le16(b, 34), le32(b, 40)};
}

}  // namespace

TEST(WavWriter, HeaderTellsTheSizesAndFormatOfWhatWasWritten) {
    struct Case {
        std::vector<std::vector<uint8_t>> chunks;
        uint32_t rate;
        uint8_t channels;
        // Header, data and pad together: 44 + 4 = 48 for the first case, 44 + 3 + 1 = 48 for the
        // second, and 44 alone for the third.
        uint32_t file_size;
    };
    const std::vector<Case> cases = {
        {{{0x80, 0x81}, {0x82, 0x83}}, 22'727, 2, 48},
        {{{0x80, 0x7F, 0x10}}, 22'222, 1, 48},  // odd data: a pad byte follows, counted by RIFF only
        {{}, WavWriter::empty_rate, 1, 44},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir.path() / "out.wav";
        std::vector<uint8_t> all;
        {
            // The path is the same for every case, so a later writer must replace the file already
            // there. Bytes left over from a 48-byte file would break the 44 expected last.
            WavWriter w(path);
            for (const auto& chunk : c.chunks) {
                w.write(chunk, c.rate, c.channels);
                all.insert(all.end(), chunk.begin(), chunk.end());
            }
            w.finish();
            // A second finish() must change nothing; another pad byte or a damaged header would
            // fail the checks below.
            w.finish();
        }
        const auto bytes = read_bytes(path);
        ASSERT_EQ(bytes.size(), c.file_size);
        const Header h = header_of(bytes);
        EXPECT_EQ(h.data_size, all.size());
        // RIFF counts everything after its own first 8 bytes, pad included: with 3 data bytes this
        // is 48 - 8 = 40 while data_size stays 3.
        EXPECT_EQ(h.riff_size, c.file_size - 8);
        EXPECT_EQ(h.fmt_size, 16u);
        EXPECT_EQ(h.format, 1u);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.rate, c.rate);
        // A sample is one byte, so a second of stereo at 22,727 Hz takes 45,454 bytes and align
        // equals the channel count.
        EXPECT_EQ(h.byte_rate, c.rate * c.channels);
        EXPECT_EQ(h.align, c.channels);
        EXPECT_EQ(h.bits, 8u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.begin() + 44 + static_cast<long>(all.size())), all);
    }
}

TEST(WavWriter, KeepsTheFirstFormatAndFlagsAChange) {
    TempDir dir;
    WavWriter w(dir.path() / "out.wav");
    const std::vector<uint8_t> two{1, 2};
    w.write(two, 22'727, 2);
    // The bytes of the second write are still kept, hence 4 in data_size, but the header stays
    // with the format of the first.
    w.write(two, 22'222, 1);
    w.finish();
    EXPECT_TRUE(w.format_changed());
    EXPECT_EQ(header_of(read_bytes(dir.path() / "out.wav")).rate, 22'727u);
    EXPECT_EQ(w.data_size(), 4u);
}

TEST(WavWriter, AFileThatCannotBeMadeIsAFileError) {
    TempDir dir;
    EXPECT_THROW(WavWriter(dir.path() / "no-such-folder" / "out.wav"), melovra::files::FileError);
}

// Read while the writer still writes: the header never claims more than the
// file holds, and lags it by at most a second of sound.
TEST(WavWriter, TheHeaderIsValidAtEveryMoment) {
    TempDir dir;
    const auto path = dir.path() / "live.wav";
    WavWriter w(path);
    // The test does not know the temporary name. The writer's file is the only entry in this
    // folder, so the first one found is it.
    const auto temporary = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) return e.path();
        return std::filesystem::path();
    };
    const auto check = [&](const char* when, uint32_t rate, uint16_t channels) {
        const auto bytes = read_bytes(temporary());
        ASSERT_GE(bytes.size(), 44u) << when;
        const Header h = header_of(bytes);
        EXPECT_LE(h.data_size, bytes.size() - 44) << when;
        // rate * channels is one second in bytes, 22,222 for the writes below.
        EXPECT_GE(h.data_size + rate * channels, bytes.size() - 44) << when;
        EXPECT_EQ(h.riff_size, 36 + h.data_size) << when;
        EXPECT_EQ(h.rate, rate) << when;
        EXPECT_EQ(h.channels, channels) << when;
    };
    check("before any sound", WavWriter::empty_rate, 1);
    const std::vector<uint8_t> piece(1000, 0x80);
    // 120 pieces of 1,000 bytes are over five seconds of sound, so a header that was not brought
    // up to date on the way would break the one-second bound.
    for (int i = 0; i < 120; ++i) {
        w.write(piece, 22'222, 1);
        check("while writing", 22'222, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(path));  // in place only when complete
    w.finish();
    EXPECT_EQ(header_of(read_bytes(path)).data_size, 120'000u);
}

// A pipe takes each byte once: its header says the largest sizes, as the
// length is not known yet, unless nothing came before the end.
TEST(WavWriter, AStreamGetsTheStreamingHeader) {
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const size_t n : {size_t{3}, size_t{0}}) {
        std::string heard;
        // Opening a pipe for writing waits until someone opens it for reading, so the reader needs
        // a thread of its own.
        std::thread reader([&] {
            std::ifstream in(fifo, std::ios::binary);
            heard.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
        {
            WavWriter w(fifo);
            w.write(std::vector<uint8_t>(n, 0x80), 22'727, 2);
            w.finish();
        }
        // The reader sees the end only when the write end is closed, so the writer goes out of
        // scope before this join.
        reader.join();
        const std::vector<uint8_t> bytes(heard.begin(), heard.end());
        ASSERT_EQ(bytes.size(), 44 + n + n % 2);
        const Header h = header_of(bytes);
        EXPECT_EQ(h.data_size, n ? 0xFFFF'FFFFu : 0u);
        // With no data the true size is known: 44 - 8 = 36.
        EXPECT_EQ(h.riff_size, n ? 0xFFFF'FFFFu : 36u);
    }
}

// Out of space half way: the file kept says what it holds.
TEST(WavWriter, AfterAFailedWriteTheFileKeptTellsWhatItHolds) {
    melovra::test_support::FullFolder full;
    WavWriter w(full / "cap.wav");
    full.fill();
    std::optional<melovra::test_support::FileSizeLimit> limit;
    // Without a mounted full folder, a limit on the file size makes the write fail instead. It is
    // lifted again before the file is read back.
    if (!full.mounted()) limit.emplace();
    EXPECT_THROW(w.write(std::vector<uint8_t>(200'000, 0x80), 22'727, 2), melovra::files::FileError);
    // finish() must still work after the failed write, as the file is looked up under its final
    // name below.
    w.finish();
    limit.reset();
    const auto bytes = read_bytes(full / "cap.wav");
    ASSERT_GE(bytes.size(), 44u);
    const Header h = header_of(bytes);
    // Equality leaves no room for a pad byte or for bytes the header does not count.
    EXPECT_EQ(h.data_size, bytes.size() - 44);
    EXPECT_EQ(h.riff_size, bytes.size() - 8);
    EXPECT_EQ(full.names(), std::vector<std::string>{"cap.wav"});
}
