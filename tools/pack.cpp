// melovra pack: append the archive of tune files to the executable, or list
// and extract the archive of one.
#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "command.h"
#include "files.h"
#include "platform/dos_files.h"
#include "printable.h"

namespace fs = std::filesystem;

namespace {

using melovra::tools::printable;
using melovra::tools::read_file;
using melovra::tools::ToolError;
using melovra::tools::write_file;

struct PackOptions {
    std::string exe, out, list, extract;
    std::vector<std::string> tunes;
};

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The program opens its tunes by bare upper-case 8.3 names.
std::string archived_name(const fs::path& tune) {
    const std::string file = tune.filename().string();
    const auto name = melovra::platform::DosFiles::dos_name(file);
    if (!name) throw ToolError(fmt::format("{}: \"{}\" is not a DOS file name (1 to 8 characters, optionally a dot and 1 to 3 more)", tune.string(), file));
    return *name;
}

void pack(const PackOptions& o) {
    const fs::path exe = o.exe, out = o.out;
    if (same_file(exe, out)) throw ToolError(fmt::format("{}: --out would overwrite the program itself", out.string()));
    const auto program = read_file(exe);
    const auto start = melovra::find_archive_start(melovra::read_from(program));
    if (!start) throw ToolError(fmt::format("{}: not an executable whose header can be read (MZ, or little-endian ELF)", exe.string()));
    if (*start > program.size())
        throw ToolError(fmt::format("{}: shorter than its own header says ({} of {} bytes)", exe.string(), program.size(), *start));

    std::vector<melovra::ArchiveFile> files;
    for (const fs::path tune : o.tunes) {
        if (same_file(tune, out)) throw ToolError(fmt::format("{}: --out would overwrite a tune", out.string()));
        files.push_back({archived_name(tune), read_file(tune)});
    }
    const auto archive = melovra::build_archive(files, *start);

    // Written aside and renamed, so a failure never leaves half a program
    // under the output's name. Whatever followed the executable proper (an
    // earlier archive) is replaced.
    std::vector<uint8_t> packed(program.begin(), program.begin() + *start);
    packed.insert(packed.end(), archive.begin(), archive.end());
    const fs::path partial = out.string() + ".partial";
    std::error_code ec;
    try {
        write_file(partial, packed);
    } catch (const ToolError&) {
        fs::remove(partial, ec);
        throw ToolError(fmt::format("{}: cannot write", out.string()));
    }
    fs::permissions(partial, fs::status(exe).permissions(), ec);  // keeps the run bit
    if (!ec) fs::rename(partial, out, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw ToolError(fmt::format("{}: cannot write", out.string()));
    }
}

void list_and_extract(const PackOptions& o) {
    const auto file = read_file(o.list);
    const auto archive = [&] {
        try {
            return melovra::read_archive(file);
        } catch (const melovra::ArchiveError& e) {
            throw ToolError(fmt::format("{}: {}", o.list, e.what()));
        }
    }();
    fmt::print("archive at byte {}, {} {}\n", archive.start, archive.entries.size(), archive.entries.size() == 1 ? "file" : "files");
    fmt::print("{:<13} {:>10} {:>10}\n", "name", "size", "offset");
    for (const auto& e : archive.entries) fmt::print("{:<13} {:>10} {:>10}\n", printable(e.name), e.size, e.offset);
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
    for (const auto& e : archive.entries)
        write_file(dir / e.name, std::span(file).subspan(archive.start + uint64_t{e.offset}, e.size));
}

void setup(CLI::App& app, int& /*exit_code*/) {
    auto* cmd = app.add_subcommand("pack", "Append the archive of tune files to the program, or list and extract the archive of one");
    cmd->footer(
        "Examples:\n"
        "  melovra pack --exe melovra_program --out MELOVRA!.EXE MORBRAIN.QSX MORCATS.QSX ...\n"
        "  melovra pack --list MELOVRA!.EXE\n"
        "  melovra pack --list MELOVRA!.EXE --extract tunes/\n"
        "Tunes are stored under their upper-case 8.3 names, which the program opens;\n"
        "whatever followed the program proper (an earlier archive) is replaced.");
    auto o = std::make_shared<PackOptions>();
    auto* exe = cmd->add_option("--exe", o->exe, "the program to append the archive to (never changed)")->check(CLI::ExistingFile);
    auto* out = cmd->add_option("--out", o->out, "where to write the program with its archive");
    auto* tunes = cmd->add_option("TUNE", o->tunes, "tune files, in directory order")->check(CLI::ExistingFile);
    auto* list = cmd->add_option("--list", o->list, "print the directory of FILE: name, size, offset")->check(CLI::ExistingFile);
    auto* extract = cmd->add_option("--extract", o->extract, "with --list: write the archived files into DIR");
    exe->needs(out);
    out->needs(exe);
    tunes->needs(exe);
    list->excludes(exe)->excludes(out)->excludes(tunes);
    extract->needs(list);
    cmd->callback([o] {
        if (!o->exe.empty()) pack(*o);
        else if (!o->list.empty()) list_and_extract(*o);
        else throw ToolError("pack: give --exe and --out with the tunes, or --list (see --help)");
    });
}

const bool registered = melovra::tools::register_command(&setup);

}  // namespace
