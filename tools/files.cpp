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
    FileWriter out(path);
    out.write(bytes);
    out.finish();
}

FileWriter::FileWriter(std::filesystem::path path) : path_(std::move(path)), out_(path_, std::ios::binary | std::ios::trunc) {
    if (!out_) throw ToolError(fmt::format("{}: cannot create", path_.string()));
}

void FileWriter::write(std::span<const uint8_t> bytes) {
    out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out_) throw ToolError(fmt::format("{}: cannot write", path_.string()));
}

void FileWriter::finish() {
    out_.close();  // a failed flush or close shows in the stream's state
    if (!out_) throw ToolError(fmt::format("{}: cannot write", path_.string()));
}

}  // namespace melovra::tools
