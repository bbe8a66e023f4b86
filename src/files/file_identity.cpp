#include "files/file_identity.h"

#include <sys/stat.h>

#include <system_error>

namespace melovra::files {

namespace {

FileIdentity identity(const struct stat& st) { return {st.st_dev, st.st_ino, {}}; }

}  // namespace

std::optional<FileIdentity> identity_of(const std::filesystem::path& path, Links links) {
    if (path.empty()) return std::nullopt;
    struct stat st {};
    if ((links == Links::follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) return identity(st);
    std::error_code ec;
    std::filesystem::path at = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    if (!at.has_filename()) at = at.parent_path();  // "shots/" names the folder
    // Nothing on the way from the nearest existing folder exists, so no link
    // there can lead elsewhere: that part may be read as it is written.
    std::filesystem::path rest = at.filename();
    for (at = at.parent_path();; at = at.parent_path()) {
        if (::stat(at.c_str(), &st) == 0) {
            FileIdentity found = identity(st);
            found.rest = rest.lexically_normal().string();
            return found;
        }
        if (at == at.parent_path()) return std::nullopt;
        rest = at.filename() / rest;
    }
}

std::optional<FileIdentity> identity_of_descriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return identity(st);
}

bool same_file(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
    return a && b && *a == *b;
}

}  // namespace melovra::files
