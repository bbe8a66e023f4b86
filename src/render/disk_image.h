#pragma once
// The disk maker's work on program files: a program (the native one, or the
// page's drive) split into the part before its archive and the archive's
// files, given other tunes under the names the program opens and put back
// together; and a program file (the native one, or the page's WebAssembly)
// given other pictures in its picture block. Everything in memory: the
// caller writes the results.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "data/file_name_table.h"
#include "data/pictures.h"

namespace melovra {

struct ProgramFile {
    std::vector<uint8_t> program;    // the file before its archive
    std::vector<ArchiveFile> files;  // the archive's, in directory order
};

// Throws ArchiveError unless the file is plainly an executable and its
// archive lies whole within it.
ProgramFile split_program(std::vector<uint8_t> bytes);

// One entry per tune key F1..F6: the tune file to serve under its name, or
// nothing to keep what the archive holds.
using DiskTunes = std::array<std::optional<std::vector<uint8_t>>, tune_slots>;

// The archive's files with the given tunes in place of those of their names,
// in the archive's order; a name the archive lacks comes after, in key order.
std::vector<ArchiveFile> with_tunes(std::vector<ArchiveFile> files, const DiskTunes& tunes);

// The tune the archive serves for key `slot` (0 = F1), if any.
const ArchiveFile* tune_for(std::span<const ArchiveFile> files, uint8_t slot);

// The program before its archive, then the archive of `files`, laid out as
// `melovra pack` lays it. Throws ArchiveError.
std::vector<uint8_t> join_program(const ProgramFile& program, std::span<const ArchiveFile> files);

// One entry per picture in PictureId order: the record to carry, or nothing
// to keep the file's own.
using DiskPictures = std::array<std::optional<std::vector<uint8_t>>, picture_count>;

// The records the file's picture block holds, in PictureId order. Throws
// PictureBlockError.
std::array<std::vector<uint8_t>, picture_count> pictures_of(std::span<const uint8_t> file);

// Rewrites the file's picture block in place with the given records. Throws
// PictureBlockError (nothing changed then). Given a program, give it the
// part before its archive: a tune may hold anything.
void replace_pictures(std::vector<uint8_t>& file, const DiskPictures& pictures);

// A tune's title (text line 0) as the legend prints it: printable ASCII,
// other bytes as "?", blanks at either end dropped.
std::string tune_title(std::span<const uint8_t> tune);

}  // namespace melovra
