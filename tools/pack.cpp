// melovra pack: append the archive of tune files to the executable, or list
// and extract the archive of one.
#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "command.h"
#include "data/file_name_table.h"
#include "files/file_error.h"
#include "files/input_kinds.h"
#include "files/named_output.h"
#include "platform/dos_files.h"
#include "platform/printable.h"
#include "render/packed_tune.h"

namespace fs = std::filesystem;

namespace {

using melovra::check_packed_tune;
using melovra::files::read_input;
using melovra::platform::printable;
using melovra::tools::ToolError;

struct PackOptions {
    std::string exe, out, list, extract;
    std::vector<std::string> tunes;
};

// The program opens its tunes by bare upper-case 8.3 names.
std::string archived_name(const fs::path& tune) {
    const std::string file = tune.filename().string();
    const auto name = melovra::platform::DosFiles::dos_name(file);
    if (!name) throw ToolError(fmt::format("{}: \"{}\" is not a DOS file name (1 to 8 characters, optionally a dot and 1 to 3 more)", tune.string(), file));
    return *name;
}

// The archive start of the executable the archive goes onto, or of the one
// to be listed.
uint32_t archive_start_of(const std::string& path, std::span<const uint8_t> file) {
    try {
        return melovra::checked_archive_start(file);
    } catch (const melovra::ArchiveError& e) {
        throw ToolError(fmt::format("{}: {}", path, e.what()));
    }
}

// The program opens its six tunes by name; one the archive lacks ends it
// with a message when its key is pressed.
void warn_of_missing_tunes(const std::vector<melovra::ArchiveFile>& files) {
    for (uint8_t slot = 0; slot < melovra::tune_slots; ++slot) {
        const std::string_view name = melovra::file_names[slot];
        if (std::none_of(files.begin(), files.end(), [&](const melovra::ArchiveFile& f) { return f.name == name; }))
            fmt::print(stderr, "melovra: warning: the archive holds no {}, which the program opens for F{}\n", name, slot + 1);
    }
}

void pack(const PackOptions& o) {
    const fs::path exe = o.exe;
    std::vector<fs::path> inputs{exe};
    inputs.insert(inputs.end(), o.tunes.begin(), o.tunes.end());
    melovra::files::refuse_overwriting_named(o.out, inputs);
    const auto program = read_input(exe, melovra::files::executable_input);
    const uint32_t start = archive_start_of(o.exe, program);

    std::vector<melovra::ArchiveFile> files;
    for (const fs::path tune : o.tunes) {
        files.push_back({archived_name(tune), read_input(tune, melovra::files::tune_input)});
        check_packed_tune(tune, files.back().bytes);
    }
    const auto archive = melovra::build_archive(files, start);
    warn_of_missing_tunes(files);

    // Whatever followed the executable proper (an earlier archive) is
    // replaced. The output gets the program's permissions, run bit and all.
    std::vector<uint8_t> packed(program.begin(), program.begin() + start);
    packed.insert(packed.end(), archive.begin(), archive.end());
    std::error_code ec;
    const auto mode = static_cast<mode_t>(fs::status(exe, ec).permissions() & fs::perms::mask);
    melovra::files::write_output(melovra::files::open_named_output(o.out), packed,
                                 ec ? std::nullopt : std::optional(mode));
}

// How many of an entry's bytes the file holds: fewer than its size when the
// file was cut inside it (or before it).
uint64_t bytes_in_file(const melovra::Archive& archive, const melovra::DirectoryEntry& e, uint64_t file_size) {
    const uint64_t begin = std::min<uint64_t>(file_size, uint64_t{archive.start} + e.offset);
    return std::min<uint64_t>(e.size, file_size - begin);
}

void list_and_extract(const PackOptions& o, int& exit_code) {
    const auto file = read_input(o.list, melovra::files::executable_input);
    const auto archive = [&] {
        try {
            return melovra::read_directory(file, archive_start_of(o.list, file));
        } catch (const melovra::ArchiveError& e) {
            throw ToolError(fmt::format("{}: {}", o.list, e.what()));
        }
    }();
    // A body that starts inside the count or the directory is no archive the
    // packer wrote, whatever the bytes after it.
    const uint64_t directory_end = melovra::archive_layout::count_size + uint64_t{melovra::archive_layout::entry_size} * archive.entries.size();
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        const auto& e = archive.entries[i];
        if (e.offset < directory_end)
            throw ToolError(fmt::format("{}: entry {} (\"{}\") starts at {}, inside the directory, which ends at {}", o.list, i, printable(e.name),
                                        e.offset, directory_end));
    }

    fmt::print("archive at byte {}, {} {}\n", archive.start, archive.entries.size(), archive.entries.size() == 1 ? "file" : "files");
    fmt::print("{:<13} {:>10} {:>10}\n", "name", "size", "offset");
    std::vector<std::string> cut;
    for (const auto& e : archive.entries) {
        const uint64_t held = bytes_in_file(archive, e, file.size());
        fmt::print("{:<13} {:>10} {:>10}{}\n", printable(e.name), e.size, e.offset,
                   held < e.size ? fmt::format("  cut short: {} of {} bytes in the file", held, e.size) : "");
        if (held < e.size) cut.push_back(printable(e.name));
    }
    // The program plays a cut tune as far as it goes; the listing says so and fails.
    std::fflush(stdout);
    if (!cut.empty())
        throw ToolError(fmt::format("{}: the file ends inside the archive: {} cut short{}", o.list, fmt::join(cut, ", "),
                                    o.extract.empty() ? "" : "; nothing is extracted"));
    if (o.extract.empty()) return;

    // The names come from the file: only a bare 8.3 name, as the program opens
    // it, becomes a file, so nothing lands outside the chosen directory.
    std::set<std::string> written;
    for (const auto& e : archive.entries) {
        if (melovra::platform::DosFiles::dos_name(e.name) != e.name)
            throw ToolError(fmt::format("\"{}\": not a DOS file name in upper case; nothing of it is written", printable(e.name)));
        if (!written.insert(e.name).second) throw ToolError(fmt::format("\"{}\" is in the directory twice", e.name));
    }
    const fs::path dir = o.extract;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw ToolError(fmt::format("{}: {}", dir.string(), ec.message()));
    // Only regular files are written, aside and renamed: a link already in
    // the directory is not followed, and a device, pipe or folder under an
    // entry's name is neither opened nor replaced. That entry is left out
    // with a line saying so, the others are written.
    for (const auto& e : archive.entries) {
        const fs::path target = dir / e.name;
        try {
            melovra::files::refuse_overwriting(target, std::vector<fs::path>{o.list});
            melovra::files::write_output(target, std::span(file).subspan(archive.start + uint64_t{e.offset}, e.size),
                                         melovra::files::Links::refuse, melovra::files::Devices::refuse);
        } catch (const melovra::files::FileError& error) {
            fmt::print(stderr, "melovra: {} (\"{}\" not extracted)\n", melovra::platform::printable_utf8(error.what()),
                       printable(e.name));
            exit_code = 1;
        }
    }
}

void setup(CLI::App* cmd, int& exit_code) {
    cmd->footer(
        "Examples:\n"
        "  melovra pack --exe melovra_program --out 'MELOVRA!.EXE' MORBRAIN.QSX MORCATS.QSX ...\n"
        "  melovra pack --list 'MELOVRA!.EXE'\n"
        "  melovra pack --list 'MELOVRA!.EXE' --extract tunes/\n"
        "Tunes are stored under their upper-case 8.3 names, which the program opens;\n"
        "each must pass `melovra info --check`. Whatever followed the program proper\n"
        "(an earlier archive) is replaced. --list marks entries the file cuts short, and fails.\n"
        "--extract writes regular files only: an entry whose name in DIR is a link, a device,\n"
        "a pipe or a folder is left out with a line saying so (exit 1), the others are written.");
    auto o = std::make_shared<PackOptions>();
    auto* exe = cmd->add_option("--exe", o->exe, "the program to append the archive to (never changed)");
    auto* out = cmd->add_option("--out", o->out, "where to write the program with its archive (- for standard output)");
    auto* tunes = cmd->add_option("TUNE", o->tunes, "tune files, in directory order");
    auto* list = cmd->add_option("--list", o->list, "print the directory of FILE: name, size, offset")->type_name("FILE");
    auto* extract = cmd->add_option("--extract", o->extract, "with --list: write the archived files into DIR");
    exe->needs(out);
    out->needs(exe);
    tunes->needs(exe);
    list->excludes(exe)->excludes(out)->excludes(tunes);
    extract->needs(list);
    cmd->callback([o, &exit_code] {
        if (!o->exe.empty()) pack(*o);
        else if (!o->list.empty()) list_and_extract(*o, exit_code);
        else
            throw melovra::tools::UsageError("give --exe and --out with the tunes, or --list");
    });
}

const bool registered = melovra::tools::register_command(
    "pack", "Append the archive of tune files to the program, or list and extract the archive of one", &setup);

}  // namespace
