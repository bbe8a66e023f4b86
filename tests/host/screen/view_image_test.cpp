// Frames as a 4:3 monitor shows them, for screenshots: 320·k × 240·k, each
// graphics line 1.2 times as tall as a column is wide, a text frame's 400
// lines likewise onto 240·k; and the pictures folder screenshots go to.
#include <gtest/gtest.h>

#include <map>

#include "host/screen/pictures_folder.h"
#include "host/screen/view_image.h"
#include "support/temp_dir.h"

using namespace melovra;
using namespace melovra::host;

namespace {

// Each source row its own grey, darkest at the top, each column alike.
RgbImage rows_image(int width, int height) {
    RgbImage img{width, height, {}};
    for (int y = 0; y < height; ++y) {
        const auto g = static_cast<uint8_t>(y * 255 / (height - 1));
        for (int x = 0; x < width; ++x) img.pixels.push_back(Rgb{g, g, g});
    }
    return img;
}

}  // namespace

TEST(ViewImage, FillsFourByThreeAtTheScaleWithLinesStretched) {
    struct Case {
        int width, height;
        uint32_t scale;
    };
    for (const Case c : {Case{320, 200, 1}, Case{320, 200, 4}, Case{640, 400, 2}, Case{320, 200, 9}}) {
        const RgbImage view = view_4x3(rows_image(c.width, c.height), c.scale);
        const uint32_t k = std::min(c.scale, max_view_scale);
        ASSERT_EQ(view.width, static_cast<int>(320 * k));
        ASSERT_EQ(view.height, static_cast<int>(240 * k));
        // Top and bottom lines are the picture's first and last; the grey
        // never goes down the screen (rows blend only with their neighbours).
        EXPECT_EQ(view.pixels.front().r, 0);
        EXPECT_EQ(view.pixels.back().r, 255);
        for (int y = 1; y < view.height; ++y) EXPECT_GE(view.pixels[y * view.width].r, view.pixels[(y - 1) * view.width].r) << y;
    }
    // At scale 5 a graphics row takes exactly six screen lines.
    const RgbImage five = view_4x3(rows_image(320, 200), 5);
    std::map<int, int> lines_of_row;
    for (int y = 0; y < five.height; ++y) ++lines_of_row[five.pixels[y * five.width].r];
    for (const auto& [row, lines] : lines_of_row) EXPECT_EQ(lines, 6) << row;
}

TEST(PicturesFolder, FollowsTheUserDirsThenPicturesThenHere) {
    const test_support::TempDir home;
    const auto env = [&](std::optional<std::string> config_home) {
        return [&, config_home](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "HOME") return home.path().string();
            if (std::string(name) == "XDG_CONFIG_HOME") return config_home;
            return std::nullopt;
        };
    };
    EXPECT_EQ(pictures_folder(env(std::nullopt)), ".");  // nothing there yet
    std::filesystem::create_directories(home / "Pictures");
    EXPECT_EQ(pictures_folder(env(std::nullopt)), home / "Pictures");
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "Bilder");
    home.write(".config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(pictures_folder(env(std::nullopt)), home / "Bilder");
    // XDG_CONFIG_HOME moves the file; a named folder that does not exist falls back.
    std::filesystem::create_directories(home / "cfg");
    home.write("cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"/no/such/folder\"\n");
    EXPECT_EQ(pictures_folder(env((home / "cfg").string())), home / "Pictures");
}
