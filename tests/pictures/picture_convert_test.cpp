/*
 * Checks the path a picture takes into the disk's RIX3 record and back: 8-bit colours rounded to
 * the DAC's 6 bits, at most 255 of them indexed around the reserved entry 0xE5, then encoded,
 * decoded and written out as a PNG again. Pictures with 255 colours must survive that trip
 * exactly, while a photo-like one must merely stay close. The helpers build inputs whose colours
 * and indices are known beforehand, so results can be compared with them directly. The last tests
 * take the quantiser and the record codec on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "files/output_file.h"
#include "pictures/picture_convert.h"
#include "pictures/quantise.h"
#include "pictures/stand_in.h"
#include "support/temp_dir.h"

using namespace melovra;

namespace {

// The colours come out in the palette's 6-bit units, so compare them with to_dac() of a source
// pixel, not with its 8-bit value.
std::vector<Rgb> shown(const IndexedPicture& p) {
    std::vector<Rgb> out;
    for (uint8_t i : p.pixels) out.push_back(palette_entry(p.palette, i));
    return out;
}

void expect_cover_colour_free(const IndexedPicture& p) {
    EXPECT_EQ(palette_entry(p.palette, cover_colour), Rgb{}) << "entry 0xE5 black";
    EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), cover_colour), 0) << "no pixel 0xE5";
}

// 255 different DAC colours spread over the 6-bit cube, in 8-bit form.
std::vector<Rgb> colours_255() {
    std::vector<Rgb> c;
    // No two entries are equal: blue is shared by at most four neighbours, and their reds differ
    // because 37 is odd. For i = 4 to 7 blue is 1 and red is 20, 57, 30, 3.
    for (int i = 0; i < 255; ++i)
        c.push_back(from_dac(Rgb{static_cast<uint8_t>(i * 37 % 64), static_cast<uint8_t>(i * 11 % 64),
                                 static_cast<uint8_t>(i / 4)}));
    return c;
}

// Every colour in a block of its own, the blocks in a scrambled order.
std::vector<uint8_t> scrambled_indices(uint8_t skip) {
    std::vector<uint8_t> indices(64000);
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint8_t v = static_cast<uint8_t>((i / 7 * 97 + i / 320) % 255);
        // Values from `skip` up move one higher, leaving a gap there: with skip 0xE5 (229), 228
        // stays, 229 becomes 230 and 254 becomes 255.
        indices[i] = v >= skip ? static_cast<uint8_t>(v + 1) : v;
    }
    return indices;
}

}  // namespace

TEST(DacColour, SixBitValuesSurviveTheTripThroughEightBits) {
    for (uint8_t v = 0; v < 64; ++v) EXPECT_EQ(to_dac(from_dac(v)), v) << int{v};
    EXPECT_EQ(from_dac(63), 255);
    EXPECT_EQ(from_dac(1), 4);
    EXPECT_EQ(to_dac(255), 63);
    EXPECT_EQ(to_dac(1), 0);
    // 3 * 63 / 255 is about 0.74, which truncation would turn into 0.
    EXPECT_EQ(to_dac(3), 1) << "rounded, not truncated";
}

TEST(PictureConvert, A255ColourPictureRoundTripsExactlyThroughRix3) {
    const std::vector<Rgb> colours = colours_255();
    struct Case {
        const char* what;
        bool paletted;
        uint8_t unused_index;  // the palette index no pixel uses
        bool keeps_indices;
    };
    // Leaving index 0 unused puts 0xE5 among the pixels, so that picture has to be renumbered and
    // its indices cannot be expected back.
    for (const Case c : {Case{"true colour", false, 0, false}, Case{"paletted, 0xE5 unused", true, cover_colour, true},
                         Case{"paletted, 0xE5 used", true, 0, false}}) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir;
        const std::vector<uint8_t> indices = scrambled_indices(c.unused_index);
        std::vector<Rgb> palette(256);
        // `k` advances only when a slot is filled, so the 255 colours go round the gap in order.
        for (size_t i = 0, k = 0; i < 256; ++i)
            if (i != c.unused_index) palette[i] = colours[k++];
        std::vector<Rgb> original;
        for (uint8_t i : indices) original.push_back(palette[i]);
        if (c.paletted) write_png(dir / "in.png", 320, 200, indices, palette);
        else write_png(dir / "in.png", 320, 200, original);

        const IndexedPicture picture = picture_from_image(read_png(dir / "in.png"));
        expect_cover_colour_free(picture);
        // A count of 255 shows that no two colours were merged.
        EXPECT_EQ(std::set<uint8_t>(picture.pixels.begin(), picture.pixels.end()).size(), 255u);
        if (c.keeps_indices) {
            EXPECT_TRUE(std::equal(indices.begin(), indices.end(), picture.pixels.begin()));
        }

        const auto rix = encode_rix(picture);
        const IndexedPicture back = decode_rix(rix);
        melovra::files::write_output(dir / "out.png", picture_png(back));
        // Exact equality is fair here because the source colours came from from_dac(), so rounding
        // to 6 bits loses nothing.
        EXPECT_EQ(read_png(dir / "out.png").pixels, original);
        // And the record survives its own PNG unchanged, indices and all.
        EXPECT_EQ(encode_rix(picture_from_image(read_png(dir / "out.png"))), rix);
    }
}

TEST(PictureConvert, APhotoLikePictureQuantisesCloselyAroundTheCoverColour) {
    // Smooth colour fields over most of the cube with a little grain: tens of
    // thousands of distinct DAC colours, as a photograph has.
    std::vector<Rgb> photo;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const double grain = ((x * 7919 + y * 104729) % 13) - 6;
            // Clamped before the cast, since grain of -6 to 6 can push a channel outside 0 to 255,
            // as at x = 319 where red reaches up to 261.
            const auto c = [&](double v) { return static_cast<uint8_t>(std::clamp(v + grain, 0.0, 255.0)); };
            photo.push_back({c(255.0 * x / 319), c(255.0 * y / 199), c(128 + 127 * std::sin((x + 2 * y) / 23.0))});
        }
    std::set<uint32_t> distinct;
    // Three 6-bit channels packed into 18 bits, so 8-bit colours that round to the same DAC colour
    // count once.
    for (Rgb c : photo) distinct.insert(uint32_t{to_dac(c.r)} << 12 | uint32_t{to_dac(c.g)} << 6 | to_dac(c.b));
    ASSERT_GT(distinct.size(), 10000u);

    const IndexedPicture picture = picture_from_image(PngImage{320, 200, photo, {}, {}});
    expect_cover_colour_free(picture);
    // Root-mean-square error in DAC steps, against the exact 6-bit colours.
    double error = 0;
    const std::vector<Rgb> result = shown(picture);
    for (size_t i = 0; i < photo.size(); ++i) {
        // The channel differences below are taken as int, so a negative one does not wrap before
        // it is squared.
        const Rgb want = to_dac(photo[i]), got = result[i];
        error += std::pow(want.r - got.r, 2) + std::pow(want.g - got.g, 2) + std::pow(want.b - got.b, 2);
    }
    EXPECT_LT(std::sqrt(error / (3.0 * static_cast<double>(photo.size()))), 3.0);
}

TEST(PictureConvert, StandInScenesKeepTheCoverColourFree) {
    for (uint8_t scene = 0; scene < stand_in_scenes; ++scene) {
        SCOPED_TRACE(int{scene});
        expect_cover_colour_free(picture_from_image(PngImage{320, 200, stand_in_scene(scene), {}, {}}));
    }
}

TEST(Quantise, NeverExceedsItsColourCount) {
    std::vector<Rgb> pixels;
    // The low and high six bits of `i` become red and green, giving 4096 different colours, more
    // than any palette size asked for below.
    for (int i = 0; i < 4096; ++i)
        pixels.push_back({static_cast<uint8_t>(i & 63), static_cast<uint8_t>(i >> 6), static_cast<uint8_t>((i * 5) & 63)});
    for (size_t colours : {1u, 2u, 16u, 255u, 256u}) {
        const Quantised q = quantise(pixels, colours);
        EXPECT_EQ(q.palette.size(), colours);
        EXPECT_EQ(q.indices.size(), pixels.size());
        EXPECT_TRUE(std::all_of(q.indices.begin(), q.indices.end(), [&](uint8_t i) { return i < colours; }));
    }
}

TEST(RixCodec, RefusesWhatIsNotAPlainPicture) {
    const PictureRecord good = encode_rix(IndexedPicture{});
    struct Case {
        const char* what;
        uint32_t offset;
        uint8_t value;
        size_t size;
        const char* message;
    };
    // One byte is overwritten and the record cut to `size`. Width is stored low byte first, so
    // 0x41 before the 0x01 already there reads as 321. The last two cases write back the 'R' that
    // is there anyway, so just the length is wrong; 9 bytes is short of the 10-byte header and is
    // reported as a bad signature.
    for (const Case c : {Case{"signature", 3, '4', good.size(), "not a RIX3"},
                         Case{"width", 4, 0x41, good.size(), "321x200"},
                         Case{"storage", 9, 1, good.size(), "storage type 1"},
                         Case{"truncated", 0, 'R', good.size() - 1, "truncated"},
                         Case{"header only", 0, 'R', 9, "not a RIX3"}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.size));
        bytes[c.offset] = c.value;
        try {
            decode_rix(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const PictureFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(RixCodec, WritesTheHeaderAndKeepsTheDacsSixBits) {
    IndexedPicture p;
    p.palette[0] = 0x7F;
    p.pixels[63999] = 9;
    const PictureRecord r = encode_rix(p);
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 10),
              (std::vector<uint8_t>{'R', 'I', 'X', '3', 0x40, 0x01, 0xC8, 0x00, 0xAF, 0x00}));
    // The last pixel sits at 10 header bytes + 768 palette bytes + 63999.
    EXPECT_EQ(r[64777], 9);
    // 0x7F loses its top bit on the way through, leaving 0x3F.
    EXPECT_EQ(decode_rix(r).palette[0], 0x3F);
}
