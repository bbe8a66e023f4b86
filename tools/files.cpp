#include "files.h"

namespace melovra::tools {

namespace {

constexpr std::string_view standard_output_name = "-";

}  // namespace

files::OutputFile open_output(const std::string& name) {
    return name == standard_output_name ? files::OutputFile::standard_output() : files::OutputFile(name);
}

void refuse_overwriting(const std::string& output, std::vector<std::filesystem::path> inputs) {
    files::refuse_overwriting(output == standard_output_name ? "/dev/stdout" : output, inputs);
}

void write_output(const std::string& name, std::span<const uint8_t> bytes) { files::write_output(open_output(name), bytes); }

}  // namespace melovra::tools
