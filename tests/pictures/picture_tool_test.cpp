#include <gtest/gtest.h>
#include <fmt/core.h>

#include <sys/wait.h>

#include "pictures/picture_convert.h"
#include "support/temp_dir.h"

using namespace melovra;
using test_support::read_bytes;
using test_support::write_bytes;

namespace {

struct ToolRun {
    int exit_code;
    std::string stderr_text;
};

ToolRun picture_tool(const test_support::TempDir& dir, const std::string& arguments) {
    const auto err = dir / "stderr.txt";
    const int status = std::system(fmt::format("'{}' picture {} 2>'{}' >/dev/null", MELOVRA_TOOL_PATH, arguments, err.string()).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::read_text(err)};
}

}  // namespace

TEST(PictureTool, ConvertsBothWaysAndMakesStandIns) {
    test_support::TempDir dir;
    const auto in = (dir / "scene.rix").string(), png = (dir / "scene.png").string(), back = (dir / "back.rix").string();
    ASSERT_EQ(picture_tool(dir, fmt::format("--stand-in 2 '{}'", in)).exit_code, 0);
    ASSERT_EQ(picture_tool(dir, fmt::format("'{}' '{}'", in, png)).exit_code, 0);
    ASSERT_EQ(picture_tool(dir, fmt::format("'{}' '{}'", png, back)).exit_code, 0);
    const std::vector<uint8_t> record = read_bytes(in);
    EXPECT_EQ(record.size(), 64778u);
    EXPECT_EQ(read_bytes(back), record);
    EXPECT_EQ(picture_tool(dir, "--help").exit_code, 0);
}

TEST(PictureTool, BadInputIsAClearErrorWithExitCode1) {
    test_support::TempDir dir;
    std::vector<Rgb> small(32 * 20);
    write_png(dir / "small.png", 32, 20, small);
    write_bytes(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
    std::vector<uint8_t> png = read_bytes(dir / "small.png");
    png.resize(png.size() / 2);
    write_bytes(dir / "cut.png", png);
    const PictureRecord record = encode_rix(IndexedPicture{});
    write_bytes(dir / "cut.rix", {record.begin(), record.begin() + 40000});

    struct Case {
        std::string arguments, message;
    };
    const auto d = dir.path().string();
    for (const Case& c : {
             Case{fmt::format("'{0}/small.png' '{0}/o.rix'", d), "32x20; a picture must be 320x200"},
             Case{fmt::format("'{0}/text.png' '{0}/o.rix'", d), "neither a PNG file nor a RIX3 picture"},
             Case{fmt::format("'{0}/cut.png' '{0}/o.rix'", d), "cut.png"},
             Case{fmt::format("'{0}/cut.rix' '{0}/o.png'", d), "truncated: 40000 bytes of 64778"},
             Case{fmt::format("'{0}/missing.png' '{0}/o.rix'", d), "cannot open"},
             Case{fmt::format("'{0}/small.png' '{0}/o.png'", d), "must not be named .png"},
             Case{fmt::format("'{0}/small.png'", d), "two files"},
         }) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = picture_tool(dir, c.arguments);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.stderr_text.rfind("melovra: ", 0), 0u) << r.stderr_text;
        EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << r.stderr_text;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "o.rix"));
}
