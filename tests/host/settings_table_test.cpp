// The settings table the program's --help prints is the one of
// docs/settings.md, word for word (the page's code quotes aside), and fits a
// terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/settings_table.h"
#include "support/files.h"

namespace {

using melovra::host::setting_rows;

// Reads the page line by line and returns the cells of each settings row, without code quotes and
// padding, ready to compare with setting_rows.
std::vector<std::vector<std::string>> documented_settings_rows() {
    std::istringstream in(
        melovra::test_support::read_text(std::filesystem::path(MELOVRA_SOURCE_DIR) / "docs" / "settings.md"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        // Settings rows open with a bar, a blank and a code quote; the table's heading and rule
        // lines do not, and drop out here.
        if (line.rfind("| `", 0) != 0) continue;
        line.erase(std::remove(line.begin(), line.end(), '`'), line.end());
        std::vector<std::string> cells;
        // Dropping the leading bar avoids an empty first cell. The closing bar adds no cell, as
        // getline stops at the end of the text.
        std::istringstream row(line.substr(1));
        // Takes one blank off each side, so cells must be padded that way in the page.
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell.substr(1, cell.size() - 2));
        rows.push_back(cells);
    }
    return rows;
}

TEST(SettingsTable, IsTheDocumentedTableAndFitsATerminal) {
    const auto documented = documented_settings_rows();
    // Must stop the test on a mismatch, since the loop indexes both tables by i.
    ASSERT_EQ(documented.size(), setting_rows.size());
    for (size_t i = 0; i < documented.size(); ++i) {
        ASSERT_EQ(documented[i].size(), 3u) << documented[i][0];
        EXPECT_EQ(documented[i][0], setting_rows[i].variable);
        EXPECT_EQ(documented[i][1], setting_rows[i].value) << documented[i][0];
        EXPECT_EQ(documented[i][2], setting_rows[i].default_value) << documented[i][0];
    }

    const std::string help = melovra::host::settings_help(79);
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
        // skipped, so a three-byte character counts as one column.
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        EXPECT_LE(columns, 79) << line;
    }
    for (const auto& row : setting_rows) EXPECT_NE(help.find(std::string(row.variable) + " (default: " + std::string(row.default_value) + ")\n"), std::string::npos);
    EXPECT_NE(help.find("    live (the window) or headless\n"), std::string::npos) << help;
}

}  // namespace
