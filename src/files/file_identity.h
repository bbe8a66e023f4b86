#pragma once
// Whether two names lead to one file: the same device and inode, however the
// names get there (links, "..", hard links). A name that does not exist yet
// is known by the nearest folder on its way that does and the rest of the way
// from there, so two outputs still to be made are told apart, or found to be
// one, before either is written.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "files/output_file.h"

namespace melovra::files {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string rest;  // empty for a file that exists; else the way on from the folder above
    bool operator==(const FileIdentity&) const = default;
};

// What writing to `path` with `links` reaches: through a link at the path
// with Links::follow, the link itself with the others, as OutputFile takes
// it. Nothing for an empty name or one under no folder that exists.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path, Links links = Links::follow);
// The file an open descriptor writes to.
std::optional<FileIdentity> identity_of_descriptor(int fd);

// Whether both are known and the same file.
bool same_file(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b);

}  // namespace melovra::files
