/*
 * Fills a new folder beside the target and lets it take the target's place in one late step. The
 * constructor vets the target and makes the folder aside; each write puts one file there and notes
 * its path, and those of the folders leading to it, in a set. Commit holds that set against what
 * lies at the target, then swaps or renames. The path of the folder aside doubles as the state:
 * while it is set, writing is possible and the destructor has something to remove; once commit
 * empties it, writes are refused and a second commit does nothing.
 */
#include "files/output_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "files/file_error.h"
#include "files/file_kind.h"
#include "files/output_file.h"
#include "files/stop_signals.h"

namespace melovra::files {

namespace fs = std::filesystem;

namespace {

// The name aside is a dot, at most 200 bytes of the target's name and seven bytes of suffix, so
// 208; the ".old" used in commit makes 212, against a NAME_MAX of 255 on Linux.
constexpr size_t longest_name_kept = 200;  // with its prefix and suffix within NAME_MAX

std::string reason() { return std::strerror(errno); }

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
    throw FileError(fmt::format("{}: {}", path.string(), why));
}

mode_t new_folder_mode() {
    // The mask can only be read by setting one, so it is put straight back. A mask of 022 gives
    // 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0777 & ~mask;
}

// Swaps two names in one step, so that there is no moment without the
// target; false where the file system cannot.
bool exchange(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

OutputFolder::OutputFolder(const fs::path& target) : target_(target) {
    if (target.empty()) fail(target, "an empty name is no folder");
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) fail(target, "is a link; not followed");
        if (!S_ISDIR(st.st_mode)) fail(target, fmt::format("is {}; not replaced by a folder", kind_name(st.st_mode)));
        replaces_ = true;
    } else if (errno != ENOENT) {
        fail(target, fmt::format("cannot create ({})", reason()));
    }
    // "out/" is the folder out; ".", ".." and "/" name no folder that could
    // be put in place by a rename.
    fs::path base = target.lexically_normal();
    // "a/b/../out/" is normalised to "a/out/", whose last part is empty, so its parent "a/out" is
    // taken.
    if (base.filename().empty()) base = base.parent_path();
    if (base.empty() || base.filename() == "." || base.filename() == ".." || base == base.root_path())
        fail(target, "names no folder of its own; give the folder's name");
    const fs::path parent = base.has_parent_path() ? base.parent_path() : ".";
    // "music/out" gives "music/.out.XXXXXX", whose X's mkdtemp overwrites in place. Being in the
    // target's own parent folder keeps both on one file system in the usual case, which a rename
    // needs.
    std::string pattern = (parent / ("." + base.filename().string().substr(0, longest_name_kept) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) fail(target, fmt::format("cannot create ({})", reason()));
    aside_ = pattern;
    target_ = base;
}

OutputFolder::~OutputFolder() {
    if (aside_.empty()) return;
    std::error_code ec;
    fs::remove_all(aside_, ec);
}

void OutputFolder::refuse_holding(std::span<const fs::path> inputs) const {
    if (!replaces_) return;
    std::error_code ec;
    const fs::path folder = fs::canonical(target_, ec);
    if (ec) return;
    for (const auto& input : inputs) {
        const fs::path in = fs::weakly_canonical(input, ec);
        if (ec) continue;
        // Compared part by part, not as text: for the folder /a/out, the input /a/out/x.wav
        // matches to the folder's end and is refused, while /a/outer/x.wav differs at "outer" and
        // passes.
        const auto [end, _] = std::mismatch(folder.begin(), folder.end(), in.begin(), in.end());
        if (end == folder.end())
            throw FileError(fmt::format("{}: holds the input {}, which replacing it would remove; nothing written",
                                        target_.string(), input.string()));
    }
}

void OutputFolder::write(const fs::path& relative, std::span<const uint8_t> bytes, std::optional<mode_t> mode) {
    if (aside_.empty()) fail(target_, "already in place; nothing more is written to it");
    const fs::path clean = relative.lexically_normal();
    // After normalising, a ".." that climbs out can only stand first: "a/../b" becomes "b" and
    // passes, "a/../../b" becomes "../b" and is refused.
    if (clean.empty() || clean.is_absolute() || *clean.begin() == "..")
        fail(relative, "is not a name inside the folder");
    fs::path folder = aside_;
    // Stops before the last part, the file itself: "a/b/c.wav" makes and notes "a" and "a/b".
    // EEXIST is expected, as an earlier file may have made the folder.
    for (auto part = clean.begin(); std::next(part) != clean.end(); ++part) {
        folder /= *part;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            fail(target_ / relative, fmt::format("cannot create its folder ({})", reason()));
        written_.insert(folder.lexically_relative(aside_));
    }
    write_output(OutputFile(aside_ / clean, Links::refuse), bytes, mode);
    written_.insert(clean);
}

// Every entry of the folder there now is one that is written again: a file
// of that name, or a folder on the way to one.
void OutputFolder::check_replaceable() const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(target_);
        const auto status = it->symlink_status();
        const bool same_kind =
            fs::is_directory(status) ? fs::is_directory(aside_ / relative) : fs::is_regular_file(status);
        if (!written_.contains(relative) || !same_kind)
            fail(target_,
                 fmt::format(
                     "holds {}, which this output does not write; not replaced (choose another folder, or remove it)",
                     relative.string()));
    }
    // A read error also ends the loop above, so without this a folder seen only in part would
    // count as replaceable.
    if (ec) fail(target_, fmt::format("cannot be read ({}); not replaced", ec.message()));
}

void OutputFolder::commit() {
    if (aside_.empty()) return;
    throw_if_stopped();
    if (::chmod(aside_.c_str(), new_folder_mode()) != 0)
        fail(target_, fmt::format("cannot set its permissions ({})", reason()));
    // Folders were made with 0700 and get their final mode only now.
    for (const auto& f : written_)
        if (fs::is_directory(aside_ / f)) (void)::chmod((aside_ / f).c_str(), new_folder_mode());
    if (replaces_) {
        check_replaceable();
        if (!exchange(aside_, target_)) {
            if (errno != EINVAL && errno != ENOSYS) fail(target_, fmt::format("cannot be replaced ({})", reason()));
            // Without an atomic swap: the old folder aside first, then the new
            // one in its place, and the old one back if that fails.
            const fs::path old = aside_.string() + ".old";
            if (::rename(target_.c_str(), old.c_str()) != 0)
                fail(target_, fmt::format("cannot be replaced ({})", reason()));
            if (::rename(aside_.c_str(), target_.c_str()) != 0) {
                // Kept before the rename back, which may overwrite errno.
                const std::string why = reason();
                (void)::rename(old.c_str(), target_.c_str());
                fail(target_, fmt::format("cannot be replaced ({})", why));
            }
            // From here both ways agree: after a swap the old folder already lies under this name.
            aside_ = old;
        }
        // aside_ now names the folder replaced.
        std::error_code ec;
        fs::remove_all(aside_, ec);
    } else if (::rename(aside_.c_str(), target_.c_str()) != 0) {
        // A folder that has appeared here since the constructor looked makes the rename fail
        // unless it is empty.
        fail(target_, fmt::format("cannot be put in place ({})", reason()));
    }
    aside_.clear();
    sync_folder(target_.has_parent_path() ? target_.parent_path() : ".");
}

}  // namespace melovra::files
