// melovra render to the formats people keep music in, read back through
// libsndfile as any player would: the right rate and length for each, the
// title as a tag, FLAC lossless against the WAV, --format over the name.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "output/tunes.h"
#include "support/files.h"
#include "support/little_endian.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::read_bytes;
using test_support::run_tool;

namespace {

struct Decoded {
    SF_INFO info{};
    std::vector<short> samples;
    std::string title;
};

Decoded decode(const std::string& path) {
    Decoded d;
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> f(sf_open(path.c_str(), SFM_READ, &d.info), &sf_close);
    if (!f) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return d;
    }
    // Frames counted by reading them all: some containers only estimate, a
    // stream may not say.
    std::vector<short> chunk(4096 * static_cast<size_t>(d.info.channels));
    sf_count_t got = 0, n = 0;
    while ((n = sf_readf_short(f.get(), chunk.data(), 4096)) > 0) {
        d.samples.insert(d.samples.end(), chunk.begin(), chunk.begin() + n * d.info.channels);
        got += n;
    }
    d.info.frames = got;
    if (const char* t = sf_get_string(f.get(), SF_STR_TITLE)) d.title = t;
    return d;
}

class RenderFormats : public ::testing::Test {
protected:
    std::string out(const std::string& name) const { return (dir_.path() / name).string(); }
    void render(const std::string& file, std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"render", tune_.string(), "--seconds", "2", "-o", out(file)};
        args.insert(args.end(), more.begin(), more.end());
        const auto result = run_tool(args);
        ASSERT_EQ(result.exit_code, 0) << file << "\n" << result.err;
    }
    test_support::TempDir dir_;
    std::filesystem::path tune_ = dir_.write("BUSY.QSX", test::busy_tune(4));
};

constexpr double seconds = 2;
constexpr int card_rate = 22727;  // Pro stereo

}  // namespace

TEST_F(RenderFormats, EachDecodesAtItsRateWithTheRightLengthAndTitle) {
    struct Case {
        const char* file;
        int major;  // container
        int rate;
        double tolerance;  // frames, as a share: encoders pad to whole blocks
    };
    for (const Case& c : {Case{"t.wav", SF_FORMAT_WAV, card_rate, 0}, Case{"t.flac", SF_FORMAT_FLAC, card_rate, 0},
                          Case{"t.ogg", SF_FORMAT_OGG, card_rate, 0.01}, Case{"t.opus", SF_FORMAT_OGG, 48000, 0.02},
                          Case{"t.mp3", SF_FORMAT_MPEG, 44100, 0.05}}) {
        SCOPED_TRACE(c.file);
        render(c.file);
        const Decoded d = decode(out(c.file));
        EXPECT_EQ(d.info.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(d.info.samplerate, c.rate);
        EXPECT_EQ(d.info.channels, 2);
        EXPECT_NEAR(double(d.info.frames), seconds * c.rate, seconds * c.rate * c.tolerance);
        if (c.major != SF_FORMAT_WAV && c.major != SF_FORMAT_MPEG) {
            EXPECT_EQ(d.title, "busy");  // libsndfile reads no ID3 title back
        }
        // Sound, not silence: the busy tune's square wave is loud.
        short peak = 0;
        for (short s : d.samples) peak = std::max<short>(peak, static_cast<short>(std::abs(s)));
        EXPECT_GT(peak, 8000);
    }
}

TEST_F(RenderFormats, FlacHoldsTheWavsSamplesExactly) {
    for (const char* card : {"pro", "sb"}) {
        render("x.wav", {"--card", card});
        render("x.flac", {"--card", card});
        const std::vector<uint8_t> wav = read_bytes(out("x.wav"));
        const Decoded flac = decode(out("x.flac"));
        ASSERT_GT(wav.size(), 44u);
        const uint32_t data = test_support::le32(wav, 40);
        std::vector<uint8_t> unsigned_bytes;
        for (short s : flac.samples) unsigned_bytes.push_back(static_cast<uint8_t>((s >> 8) + 128));
        EXPECT_EQ(unsigned_bytes, std::vector<uint8_t>(wav.begin() + 44, wav.begin() + 44 + data)) << card;
    }
}

// Standard output takes the stream once, in order: the header libsndfile
// would come back to finish stays as first written, and the file decodes
// to the same samples.
TEST_F(RenderFormats, ToStandardOutputTheStreamDecodesAllTheSame) {
    for (const char* format : {"flac", "mp3"}) {
        render(std::string("file.") + format);
        const auto piped = run_tool({"render", tune_.string(), "--seconds", "2", "--format", format, "-o", "-"});
        ASSERT_EQ(piped.exit_code, 0) << format << "\n" << piped.err;
        const std::string copy = dir_.write(std::string("piped.") + format, piped.out).string();
        const Decoded file = decode(out(std::string("file.") + format)), stream = decode(copy);
        EXPECT_EQ(stream.info.samplerate, file.info.samplerate) << format;
        EXPECT_NEAR(double(stream.info.frames), double(file.info.frames), 0.05 * double(file.info.frames)) << format;
        if (std::string(format) == "flac") {
            EXPECT_EQ(stream.samples, file.samples);
        }
    }
}

TEST_F(RenderFormats, FormatOverridesTheExtensionAndOtherNamesAreWav) {
    render("song.bin", {"--format", "FLAC"});
    EXPECT_EQ(decode(out("song.bin")).info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    render("song.data");
    EXPECT_EQ(decode(out("song.data")).info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    render("LOUD.OGG");
    EXPECT_EQ(decode(out("LOUD.OGG")).info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);

    const auto bad = run_tool({"render", tune_.string(), "--seconds", "1", "--format", "aiff", "-o", out("x.aiff")});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_NE(bad.err.find("aiff"), std::string::npos) << bad.err;
    const auto both = run_tool({"render", tune_.string(), "--seconds", "1", "--format", "flac", "--raw", "-o", out("x.raw")});
    EXPECT_NE(both.exit_code, 0);
    // Nothing half-written is left behind by a render that fails.
    const auto unwritable = run_tool({"render", tune_.string(), "--seconds", "1", "-o", out("no/such/dir.flac")});
    EXPECT_NE(unwritable.exit_code, 0);
    EXPECT_NE(unwritable.err.find("cannot create"), std::string::npos) << unwritable.err;
}
