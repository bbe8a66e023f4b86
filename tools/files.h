#pragma once
// Whole files in and out for the subcommands. A failure is a ToolError that
// names the file: "PATH: cannot open", "cannot create", "cannot write".
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace melovra::tools {

std::vector<uint8_t> read_file(const std::filesystem::path& path);
// Creates or truncates the file.
void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace melovra::tools
