#include <gtest/gtest.h>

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

TEST(PictureTool, ConvertsBothWaysAndMakesStandIns) {
    test_support::TempDir dir;
    const auto in = (dir / "scene.rix").string(), png = (dir / "scene.png").string(), back = (dir / "back.rix").string();
    ASSERT_EQ(run_tool("picture", {"--stand-in", "2", in}).exit_code, 0);
    ASSERT_EQ(run_tool("picture", {in, png}).exit_code, 0);
    ASSERT_EQ(run_tool("picture", {png, back}).exit_code, 0);
    const std::vector<uint8_t> record = read_bytes(in);
    // A record is a 10-byte header, 768 bytes of palette and 320 * 200 = 64000 pixels: 64778 in
    // all.
    EXPECT_EQ(record.size(), 64778u);
    // Comparing whole files covers header and palette too, so the trip through PNG may lose
    // nothing.
    EXPECT_EQ(read_bytes(back), record);
    EXPECT_EQ(run_tool("picture", {"--help"}).exit_code, 0);
}

TEST(PictureTool, BadInputIsAClearErrorWithExitCode1) {
    test_support::TempDir dir;
    std::vector<Rgb> small(32 * 20);
    write_png(dir / "small.png", 32, 20, small);
    write_bytes(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
    std::vector<uint8_t> png = read_bytes(dir / "small.png");
    // Half a PNG still begins with the 8-byte signature, so this is a damaged PNG, not an unknown
    // format like text.png.
    png.resize(png.size() / 2);
    write_bytes(dir / "cut.png", png);
    const PictureRecord record = encode_rix(IndexedPicture{});
    write_bytes(dir / "cut.rix", {record.begin(), record.begin() + 40000});

    struct Case {
        std::vector<std::string> files;
        std::string message;
    };
    const auto at = [&](const char* name) { return (dir / name).string(); };
    for (const Case& c : {
             Case{{at("small.png"), at("o.rix")}, "32x20; a picture must be 320x200"},
             Case{{at("text.png"), at("o.rix")}, "neither a PNG file nor a RIX3 picture"},
             Case{{at("cut.png"), at("o.rix")}, "cut.png"},
             Case{{at("cut.rix"), at("o.png")}, "truncated: 40000 bytes of 64778"},
             Case{{at("missing.png"), at("o.rix")}, "missing.png: no such file"},
             Case{{at("small.png"), at("o.png")}, "must not be named .png"},
             Case{{at("small.png")}, "two files"},
         }) {
        SCOPED_TRACE(c.message);
        const ToolRun r = run_tool("picture", c.files);
        EXPECT_EQ(r.exit_code, 1);
        // rfind from position 0 can only match at the very start, so this checks the prefix.
        EXPECT_EQ(r.err.rfind("melovra: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Four of the cases name o.rix as their output; none may leave even a partial file there.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.rix"));
}
