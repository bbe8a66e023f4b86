/*
 * Takes a program file apart into its leading part and its archive's files, swaps tunes in that
 * list by name, and joins the two again. Separately, it reads the picture block of a file,
 * replaces records in that copy and writes the block back. Lookups take the first file of a name,
 * both when a tune is replaced and when it is fetched.
 */
#include "render/disk_image.h"

#include <algorithm>

#include "data/picture_block.h"
#include "music/tune_format.h"
#include "platform/printable.h"
#include "render/picture_block_writer.h"

namespace melovra {

ProgramFile split_program(std::vector<uint8_t> bytes) {
    ProgramFile program;
    const uint32_t start = checked_archive_start(bytes);
    const Archive archive = read_archive(bytes);
    for (const DirectoryEntry& e : archive.entries) {
        // Entry offsets count from the archive's start: with start 1000 and offset 64, the body
        // begins at byte 1064 of the file.
        const auto body = bytes.begin() + start + e.offset;
        program.files.push_back({e.name, std::vector<uint8_t>(body, body + e.size)});
    }
    // Cut only now, since the bodies above are copied out of the bytes this drops.
    bytes.resize(start);
    program.program = std::move(bytes);
    return program;
}

std::vector<ArchiveFile> with_tunes(std::vector<ArchiveFile> files, const DiskTunes& tunes) {
    for (uint8_t slot = 0; slot < tune_slots; ++slot) {
        if (!tunes[slot]) continue;
        const std::string name(file_names[slot]);
        const auto held =
            std::find_if(files.begin(), files.end(), [&](const ArchiveFile& f) { return f.name == name; });
        if (held != files.end())
            held->bytes = *tunes[slot];
        else
            files.push_back({name, *tunes[slot]});
    }
    return files;
}

const ArchiveFile* tune_for(std::span<const ArchiveFile> files, uint8_t slot) {
    // The redirector serves the first entry of a name.
    const auto held =
        std::find_if(files.begin(), files.end(), [&](const ArchiveFile& f) { return f.name == file_names[slot]; });
    // Points into the caller's span, so it holds only while those files stay in place.
    return held == files.end() ? nullptr : &*held;
}

std::vector<uint8_t> join_program(const ProgramFile& program, std::span<const ArchiveFile> files) {
    const std::vector<uint8_t> archive = build_archive(files, static_cast<uint32_t>(program.program.size()));
    std::vector<uint8_t> joined = program.program;
    joined.insert(joined.end(), archive.begin(), archive.end());
    return joined;
}

std::array<std::vector<uint8_t>, picture_count> pictures_of(std::span<const uint8_t> file) {
    const std::vector<uint8_t> plain = read_picture_block(file, find_picture_block(file));
    // The fixed-size span needs plain to hold at least picture_block::size bytes.
    const PictureRecords records =
        picture_block::records_of(std::span<const uint8_t, picture_block::size>(plain.data(), picture_block::size));
    std::array<std::vector<uint8_t>, picture_count> out;
    for (size_t i = 0; i < picture_count; ++i) out[i].assign(records[i].begin(), records[i].end());
    return out;
}

void replace_pictures(std::vector<uint8_t>& file, const DiskPictures& pictures) {
    const size_t at = find_picture_block(file);
    std::vector<uint8_t> plain = read_picture_block(file, at);
    for (size_t i = 0; i < picture_count; ++i) {
        if (!pictures[i]) continue;
        if (pictures[i]->size() != picture_layout::record_size)
            throw PictureBlockError("a picture record is 64,778 bytes");
        std::copy(pictures[i]->begin(), pictures[i]->end(), plain.begin() + picture_block::record_offset(i));
    }
    // The first change to `file`: a record of the wrong size has thrown by now, with only the copy
    // touched.
    write_picture_block(file, at, plain);
}

std::string tune_title(std::span<const uint8_t> tune) {
    const auto line = tune.first(std::min<size_t>(tune.size(), tune_layout::text_line_size));
    const auto end = std::find(line.begin(), line.end(), uint8_t{0});
    const std::string title = platform::printable(std::string(line.begin(), end));
    const auto first = title.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    // For "  AB ", first is 2 and the last non-blank is at 3, so 2 characters are kept.
    return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

}  // namespace melovra
