#include "files.h"

#include <fmt/core.h>

#include <array>
#include <fstream>

#include "command.h"

namespace melovra::tools {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(fmt::format("{}: cannot open", path.string()));
    // In pieces through read(), which marks a failing read (a directory, an
    // I/O error) as bad; pipes and devices work as well as plain files.
    std::vector<uint8_t> bytes;
    std::array<char, 0x10000> piece;
    do {
        in.read(piece.data(), piece.size());
        bytes.insert(bytes.end(), piece.data(), piece.data() + in.gcount());
    } while (in);
    if (in.bad()) throw ToolError(fmt::format("{}: cannot read", path.string()));
    return bytes;
}

void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError(fmt::format("{}: cannot create", path.string()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();  // a failed flush or close shows in the stream's state
    if (!out) throw ToolError(fmt::format("{}: cannot write", path.string()));
}

}  // namespace melovra::tools
