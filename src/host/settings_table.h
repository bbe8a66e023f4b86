#pragma once
// The program's settings as its --help shows them and the README's table
// states them (the tests hold the two to the same words): each environment
// variable, the values it takes and its default.
#include <array>
#include <string>
#include <string_view>

namespace melovra::host {

struct SettingRow {
    std::string_view variable;
    std::string_view value;
    std::string_view default_value;
};

extern const std::array<SettingRow, 9> setting_rows;

// The table for a terminal: each variable with its default, then its values
// wrapped to `width` columns under it.
std::string settings_help(size_t width = 79);

}  // namespace melovra::host
