// melovra stand-in-tunes: the six generated stand-in tunes under the program's
// tune names, for a build that has no composed tunes.
#include <fmt/core.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "command.h"
#include "data/file_name_table.h"
#include "data/stand_in_tunes.h"

namespace {

namespace fs = std::filesystem;
using melovra::tools::ToolError;

// Slots are written in order and the first failure throws, so files from earlier slots stay on
// disk; files already there under the tune names are overwritten.
void write_tunes(const fs::path& dir) {
    std::error_code ec;
    // Missing parents are made too, and a directory that already exists is no error. The error
    // code overload lets a failure be reported as a ToolError naming the directory.
    fs::create_directories(dir, ec);
    if (ec) throw ToolError(fmt::format("{}: {}", dir.string(), ec.message()));
    for (uint8_t slot = 0; slot < melovra::tune_slots; ++slot) {
        const fs::path file = dir / std::string(melovra::file_names[slot]);
        const auto bytes = melovra::stand_in_tune(slot);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the stream's buffer, so a disk that fills up may only show here. The
        // test after it also covers a failed open or write, since a failure stays set in the
        // stream.
        out.close();
        if (!out) throw ToolError(fmt::format("{}: cannot write", file.string()));
    }
}

void setup(CLI::App& app, int& /*exit_code*/) {
    auto* cmd = app.add_subcommand("stand-in-tunes", "Write six short generated tunes under the program's tune names");
    cmd->footer(
        "Example:\n"
        "  melovra stand-in-tunes build/stand-in-tunes\n"
        "writes MORCATS.QSX, MORBRAIN.QSX, MORRATTE.QSX, VESK_1.QSX, VESK_2.QSX and VESK_3.QSX:\n"
        "a pulse-wave arpeggio over a plucked bass in a different key and tempo each. The build\n"
        "packs them into MELOVRA!.EXE when the composed tunes of content/tunes are not there.");
    // The option stores into this string during parsing, after setup has returned, so the
    // callback's copy of the pointer keeps it alive.
    auto dir = std::make_shared<std::string>();
    cmd->add_option("DIR", *dir, "directory to write the six tunes into (made if missing)")->required();
    cmd->callback([dir] { write_tunes(*dir); });
}

const bool registered = melovra::tools::register_command(&setup);

}  // namespace
