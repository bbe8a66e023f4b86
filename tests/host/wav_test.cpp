/*
 * Writes small WAV files with WavWriter, reads them back from a temporary folder and checks header
 * fields and data bytes. header_of decodes the fixed 44-byte header for the tests that look at it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "files/file_error.h"
#include "host/capture/wav.h"
#include "support/files.h"
#include "support/little_endian.h"
#include "support/temp_dir.h"

using namespace melovra::host;
using melovra::test_support::le16;
using melovra::test_support::le32;
using melovra::test_support::read_bytes;
using melovra::test_support::TempDir;

namespace {

struct Header {
    uint32_t riff_size, fmt_size, format, channels, rate, byte_rate, align, bits, data_size;
};

// Expects the plain layout with "fmt " at byte 12 and "data" at byte 36. It reads up to byte 43
// without checking the length, so b must hold at least 44 bytes.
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
        uint32_t file_size;
    };
    // File sizes are the 44 header bytes plus data: 44 + 4 = 48, 44 + 3 + 1 pad byte = 48, and 44
    // alone when nothing is written.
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
            WavWriter w(path);
            for (const auto& chunk : c.chunks) {
                w.write(chunk, c.rate, c.channels);
                all.insert(all.end(), chunk.begin(), chunk.end());
            }
            w.finish();
            // A second finish must change nothing; another pad byte, for instance, would break the
            // size check for the odd case.
            w.finish();
        }
        const auto bytes = read_bytes(path);
        ASSERT_EQ(bytes.size(), c.file_size);
        const Header h = header_of(bytes);
        EXPECT_EQ(h.data_size, all.size());
        // RIFF does not count its own tag and size field, 8 bytes together: a 48-byte file stores
        // 40.
        EXPECT_EQ(h.riff_size, c.file_size - 8);
        EXPECT_EQ(h.fmt_size, 16u);
        EXPECT_EQ(h.format, 1u);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.rate, c.rate);
        // Samples are one byte, so the byte rate is rate times channels: 22,727 × 2 = 45,454.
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
    w.write(two, 22'222, 1);
    w.finish();
    EXPECT_TRUE(w.format_changed());
    EXPECT_EQ(header_of(read_bytes(dir.path() / "out.wav")).rate, 22'727u);
    // The chunk in the second format is still written, so both count: 2 + 2 bytes.
    EXPECT_EQ(w.data_size(), 4u);
}

TEST(WavWriter, AFileThatCannotBeMadeIsAFileError) {
    TempDir dir;
    EXPECT_THROW(WavWriter(dir.path() / "no-such-folder" / "out.wav"), melovra::files::FileError);
}
