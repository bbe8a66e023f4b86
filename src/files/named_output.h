#pragma once
// Outputs as a user names them on a command line: "-" is standard output,
// any other name a file under the one output rule (output_file.h).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "files/output_file.h"

namespace melovra::files {

OutputFile open_named_output(const std::string& name);
// The output refused when it is one of the inputs (through links too).
void refuse_overwriting_named(const std::string& name, std::vector<std::filesystem::path> inputs);
// Where the line saying what was written goes: standard output, unless the
// data went there ("-", or a name for it such as /dev/stdout).
std::FILE* report_stream(const std::string& name);
// The whole file, refused when a stop signal came first.
void write_named_output(const std::string& name, std::span<const uint8_t> bytes);

}  // namespace melovra::files
