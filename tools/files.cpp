/*
 * Turns an output name given to a subcommand into calls on files/, with "-" read as standard
 * output throughout.
 */
#include "files.h"

#include <unistd.h>

#include "files/file_identity.h"
#include "platform/ascii_case.h"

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

std::FILE* report_stream(const std::string& output) {
    if (output == standard_output_name) return stderr;
    // Compares identities, not names, so a file that standard output is redirected to counts as
    // well.
    return files::same_file(files::identity_of(output), files::identity_of_descriptor(STDOUT_FILENO)) ? stderr : stdout;
}

void write_output(const std::string& name, std::span<const uint8_t> bytes) { files::write_output(open_output(name), bytes); }

// Only the path's extension is lowered: pass ".png", not ".PNG".
bool has_extension(const std::filesystem::path& path, std::string_view extension) {
    return platform::lower_case(path.extension().string()) == extension;
}

}  // namespace melovra::tools
