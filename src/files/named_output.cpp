/*
 * Treats "-" as standard output and passes any other name on to the path-based output functions.
 */
#include "files/named_output.h"

#include <unistd.h>

#include "files/file_identity.h"

namespace melovra::files {

namespace {

constexpr std::string_view standard_output_name = "-";

}  // namespace

OutputFile open_named_output(const std::string& name) {
    return name == standard_output_name ? OutputFile::standard_output() : OutputFile(name);
}

void refuse_overwriting_named(const std::string& name, std::vector<std::filesystem::path> inputs) {
    // /dev/stdout gives "-" a path to compare, so standard output redirected onto an input is
    // found too.
    refuse_overwriting(name == standard_output_name ? "/dev/stdout" : name, inputs);
}

std::FILE* report_stream(const std::string& name) {
    if (name == standard_output_name) return stderr;
    // Compared by identity, not spelling: any name that leads to standard output's file moves the
    // report to stderr.
    return same_file(identity_of(name), identity_of_descriptor(STDOUT_FILENO)) ? stderr : stdout;
}

void write_named_output(const std::string& name, std::span<const uint8_t> bytes) {
    write_output(open_named_output(name), bytes);
}

}  // namespace melovra::files
