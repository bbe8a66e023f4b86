#pragma once
// Whole files in and out for the subcommands. A failure is a ToolError that
// names the file: "PATH: cannot open", "cannot create", "cannot write".
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace melovra::tools {

std::vector<uint8_t> read_file(const std::filesystem::path& path);
// Creates or truncates the file.
void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The same, in pieces as they come.
class FileWriter {
public:
    explicit FileWriter(std::filesystem::path path);
    void write(std::span<const uint8_t> bytes);
    void finish();

private:
    std::filesystem::path path_;
    std::ofstream out_;
};

}  // namespace melovra::tools
