#pragma once
// Files in and out for the subcommands, through files/: every input opened and
// size-checked the same way, every output written aside and renamed into
// place, "-" standard output where a subcommand takes it. Failures are
// FileError lines naming the file: "melovra: PATH: why", exit 1.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/input_file.h"
#include "files/output_file.h"

namespace melovra::tools {

// `name` "-" is standard output.
files::OutputFile open_output(const std::string& name);
// The output refused when it is one of the inputs (through links too).
void refuse_overwriting(const std::string& output, std::vector<std::filesystem::path> inputs);
// Where the line saying what was written goes: standard output, unless the
// data went there ("-", or a name for it such as /dev/stdout).
std::FILE* report_stream(const std::string& output);
// The whole file, refused when a stop signal came first.
void write_output(const std::string& name, std::span<const uint8_t> bytes);

// Whether the file name ends in `extension` (".png"), in any case.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace melovra::tools
