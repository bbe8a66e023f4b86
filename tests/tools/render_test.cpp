#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output/tunes.h"

using namespace melovra;

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun run_tool(const std::string& args) {
    const std::string command = std::string("'") + MELOVRA_TOOL_PATH + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string out;
    std::array<char, 4096> buffer{};
    while (const size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("melovra_render_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const auto bytes = test::busy_tune(4);
        std::ofstream(tune(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string tune() const { return (dir_ / "BUSY.QSX").string(); }
    std::string out(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(RenderTool, WritesTheSameWavTwiceWithTheCardsFormat) {
    struct Case {
        const char* card;
        uint32_t rate;
        uint16_t channels;
    };
    for (const Case c : {Case{"pro", 22727, 2}, Case{"sb", 22222, 1}}) {
        const std::string args = "render '" + tune() + "' --seconds 2 --card " + c.card + " -o ";
        ASSERT_EQ(run_tool(args + "'" + out("a.wav") + "'").status, 0) << c.card;
        ASSERT_EQ(run_tool(args + "'" + out("b.wav") + "'").status, 0) << c.card;
        const auto a = file_bytes(out("a.wav"));
        EXPECT_EQ(a, file_bytes(out("b.wav"))) << c.card;
        ASSERT_GE(a.size(), 44u);
        EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le16(a, 20), 1);  // PCM
        EXPECT_EQ(le16(a, 22), c.channels);
        EXPECT_EQ(le32(a, 24), c.rate);
        EXPECT_EQ(le32(a, 28), c.rate * c.channels);
        EXPECT_EQ(le16(a, 32), c.channels);
        EXPECT_EQ(le16(a, 34), 8);
        EXPECT_EQ(le32(a, 40), 2 * c.rate * c.channels);  // exactly two seconds of frames
        EXPECT_EQ(a.size(), 44 + le32(a, 40));
        EXPECT_EQ(le32(a, 4), a.size() - 8);

        ASSERT_EQ(run_tool(args + "'" + out("a.raw") + "' --raw").status, 0);
        const auto raw = file_bytes(out("a.raw"));
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), a.begin() + 44, a.end())) << c.card;
        EXPECT_EQ(raw.size(), a.size() - 44);
    }
}

TEST_F(RenderTool, LoopsEndWhereTheOrderListWraps) {
    const auto result = run_tool("render '" + tune() + "' --card sb --loops 1 --raw -o '" + out("one.raw") + "'");
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(file_bytes(out("one.raw")).size(), 383u * 444 + 2 * 384 * 370);
    EXPECT_NE(result.out.find("22222 Hz mono"), std::string::npos) << result.out;
}

TEST_F(RenderTool, RefusesWhatItCannotPlay) {
    struct Case {
        std::string args;
        std::string message;
    };
    std::ofstream(out("empty.qsx")) << "";
    const Case cases[] = {
        {"render '" + out("missing.qsx") + "' -o x.wav", "missing.qsx"},
        {"render '" + out("empty.qsx") + "' -o '" + out("x.wav") + "'", "channel count 0"},
        {"render '" + tune() + "' -o '" + out("x.wav") + "' --card gus", "gus"},
        {"render '" + tune() + "' -o '" + out("x.wav") + "' --seconds 2 --loops 1", "excludes"},
        {"render '" + tune() + "' -o '" + (dir_ / "no" / "such" / "dir.wav").string() + "' --seconds 1", "cannot create"},
    };
    for (const Case& c : cases) {
        const auto result = run_tool(c.args);
        EXPECT_NE(result.status, 0) << c.args;
        EXPECT_NE(result.out.find(c.message), std::string::npos) << c.args << "\n" << result.out;
    }
    const auto help = run_tool("render --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--loops"), std::string::npos);
}
