/*
 * Runs the picture tool as a command and checks its exit code, its error text and the files it
 * leaves behind. One test takes a generated picture through PNG and back; the other feeds the tool
 * damaged, missing or wrongly named files built in a temporary directory. The helper forges a PNG
 * header so that an image can claim a size its data doesn't have.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pictures/picture_convert.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::read_bytes;
using test_support::run_tool;
using test_support::ToolRun;
using test_support::write_bytes;

namespace {

// A PNG file whose header says `width` x `height` over the image data of a
// small one: what it claims is all a reader learns before decoding.
std::vector<uint8_t> png_claiming(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // Signature (8), IHDR length and type (8), then width and height, big-endian.
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: 4096 is 0x1000, so the four bytes become 00 00 10 00.
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The stored checksum must match the changed header, or a reader that verifies it would reject
    // the chunk as damaged before judging the size.
    const uLong crc = crc32(0, png.data() + 12, 17);  // over the type and the 13 bytes of data
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

}  // namespace

TEST(PictureTool, ConvertsBothWaysAndMakesStandIns) {
    test_support::TempDir dir;
    const auto in = (dir / "scene.rix").string(), png = (dir / "scene.png").string(), back = (dir / "back.rix").string();
    ASSERT_EQ(run_tool("picture", {"--stand-in", "2", in}).exit_code, 0);
    ASSERT_EQ(run_tool("picture", {in, png}).exit_code, 0);
    ASSERT_EQ(run_tool("picture", {png, back}).exit_code, 0);
    const std::vector<uint8_t> record = read_bytes(in);
    EXPECT_EQ(record.size(), 64778u);
    // Byte equality means the PNG in between has to preserve everything the record holds.
    EXPECT_EQ(read_bytes(back), record);
    EXPECT_EQ(run_tool("picture", {"--help"}).exit_code, 0);
}

TEST(PictureTool, BadInputIsAClearErrorWithExitCode1) {
    test_support::TempDir dir;
    std::vector<Rgb> small(32 * 20);
    write_png(dir / "small.png", 32, 20, small);
    write_bytes(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
    std::vector<uint8_t> png = read_bytes(dir / "small.png");
    // The first half still begins with the PNG signature, so the failure has to come from reading
    // what follows it.
    png.resize(png.size() / 2);
    write_bytes(dir / "cut.png", png);
    write_bytes(dir / "huge.png", png_claiming(read_bytes(dir / "small.png"), 4096, 4096));
    const PictureRecord record = encode_rix(IndexedPicture{});
    write_bytes(dir / "cut.rix", {record.begin(), record.begin() + 40000});

    struct Case {
        std::vector<std::string> files;
        std::string message;
    };
    const auto at = [&](const char* name) { return (dir / name).string(); };
    // In the last case the input's size is wrong too, yet the message must be about the output
    // name.
    for (const Case& c : {
             Case{{at("small.png"), at("o.rix")}, "32x20; a picture must be 320x200"},
             Case{{at("huge.png"), at("o.rix")}, "huge.png: the image is 4096x4096; a picture must be 320x200"},
             Case{{at("text.png"), at("o.rix")}, "neither a PNG file nor a RIX3 picture"},
             Case{{at("cut.png"), at("o.rix")}, "cut.png"},
             Case{{at("cut.rix"), at("o.png")}, "truncated: 40000 bytes of 64778"},
             Case{{at("missing.png"), at("o.rix")}, "missing.png: no such file"},
             Case{{at("small.png"), at("o.png")}, "must not be named .png"},
         }) {
        SCOPED_TRACE(c.message);
        const ToolRun r = run_tool("picture", c.files);
        EXPECT_EQ(r.exit_code, 1);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(r.err.rfind("melovra: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Five of the cases name this output, so one check after the loop shows that none of them left
    // a file.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.rix"));
}
