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

// The largest input of each kind, far above any real one: a module of 31
// 128 KiB samples and 128 patterns of 32 channels takes under 5 MiB, a tune
// must fit the machine's 16 MiB of memory, a score is text.
inline constexpr files::InputKind module_input{"a module", uint64_t{64} << 20};
inline constexpr files::InputKind tune_input{"a tune", uint64_t{16} << 20};
inline constexpr files::InputKind score_input{"a score", uint64_t{16} << 20};
inline constexpr files::InputKind executable_input{"an executable", uint64_t{512} << 20};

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
