#pragma once
// What the machine's DOS serves as its drive: a host directory, or one file
// alone under one 8.3 name (a host file, or bytes made in memory), which
// needs no directory on the host at all.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace melovra::platform {

struct SingleFile {
    // The one name DOS finds, in any case; every other name is not found.
    std::string dos_name;
    // A host file, read on demand like a directory's files, or bytes shared
    // by every copy of the configuration.
    std::variant<std::filesystem::path, std::shared_ptr<const std::vector<uint8_t>>> content;
};

// A directory (empty = the current directory) or a single file.
using Drive = std::variant<std::filesystem::path, SingleFile>;

}  // namespace melovra::platform
