#include "files/output_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "files/file_error.h"
#include "files/file_identity.h"
#include "files/file_kind.h"
#include "files/output_set.h"
#include "files/stop_signals.h"

namespace melovra::files {

namespace {

// A temporary name must stay within NAME_MAX (255) with its prefix and suffix.
constexpr size_t longest_name_kept = 200;

std::string reason() { return std::strerror(errno); }

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The executable this process runs from, which no output may replace: the
// tool writing over itself would destroy what the user runs. By device and
// inode, so that every name of it (a link, a hard link) is known. Linux only
// (/proc); elsewhere nothing is known and nothing refused.
bool is_own_executable(const struct stat& st) {
    struct stat own {};
    return ::stat("/proc/self/exe", &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino;
}

// Waits out EINTR unless it came from a stop request.
bool retry_after(long result) {
    if (result >= 0 || errno != EINTR) return false;
    throw_if_stopped();
    return true;
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, Links links, Devices devices) : name_(path.string()) {
    // Else the file would be made in the working folder and the rename onto
    // "" fail only at the end, after all the work.
    if (path.empty()) fail("an empty name is no file");
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) fail(fmt::format("cannot create ({})", reason()));
        open_aside(path, new_file_mode());
        return;
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && links == Links::replace) {
        open_aside(path, new_file_mode());
        return;
    }
    if (links == Links::replace && !S_ISREG(st.st_mode))
        fail(fmt::format("is {}; not replaced", kind_name(st.st_mode)));
    if (link) {
        if (links == Links::refuse) fail("is a link; not followed");
        if (::stat(path.c_str(), &st) != 0) fail(fmt::format("is a link to nothing usable ({}); not followed", reason()));
    }
    if ((S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) && devices == Devices::write_in_place) {
        // Opened through the link: /dev/stdout on a pipe leads to "pipe:[N]",
        // which names no path of its own.
        open_in_place(path);
    } else if (S_ISREG(st.st_mode)) {
        if (is_own_executable(st)) fail("is this program's own file; not replaced");
        std::error_code ec;
        const std::filesystem::path target = link ? std::filesystem::canonical(path, ec) : path;
        if (ec) fail(fmt::format("cannot create ({})", ec.message()));
        open_aside(target, st.st_mode & 07777);
        owner_ = {st.st_uid, st.st_gid};
    } else {
        fail(fmt::format("is {}; not replaced", kind_name(st.st_mode)));
    }
}

OutputFile OutputFile::standard_output() {
    OutputFile out;
    out.name_ = "standard output";
    out.fd_ = STDOUT_FILENO;
    if (::isatty(out.fd_)) out.fail("is a terminal; binary data is not written to one (redirect it, or give a file)");
    return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      owns_fd_(std::exchange(other.owns_fd_, false)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      temporary_on_forced_end_(std::move(other.temporary_on_forced_end_)),
      mode_(other.mode_),
      owner_(other.owner_),
      size_(other.size_),
      set_(other.set_),
      index_in_set_(other.index_in_set_) {}

OutputFile::~OutputFile() {
    if (owns_fd_) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::open_in_place(const std::filesystem::path& path) {
    // No O_CREAT and no O_TRUNC: only what is there now is opened, as it is.
    while (retry_after(fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC))) {
    }
    if (fd_ < 0) fail(fmt::format("cannot be opened for writing ({})", reason()));
    owns_fd_ = true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) fail("changed while being opened; not written");
    if (::isatty(fd_)) fail("is a terminal; binary data is not written to one");
}

void OutputFile::open_aside(const std::filesystem::path& target, mode_t mode) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string().substr(0, longest_name_kept) + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail(fmt::format("cannot create ({})", reason()));
    owns_fd_ = true;
    temporary_ = pattern;
    temporary_on_forced_end_ = RemovedOnForcedEnd(pattern);
    target_ = target;
    mode_ = mode;
}

void OutputFile::fail(const std::string& why) const { throw FileError(fmt::format("{}: {}", name_, why)); }

// All of `bytes`, at the end or at offset `at`: a write may take only part.
void OutputFile::put(std::span<const uint8_t> bytes, std::optional<uint64_t> at) {
    while (!bytes.empty()) {
        const ssize_t n = at ? ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(*at)) : ::write(fd_, bytes.data(), bytes.size());
        if (retry_after(n)) continue;
        if (n < 0 && errno == EPIPE)
            throw ReaderGone(fmt::format("{}: cannot write: the pipe's reader has gone", name_));
        if (n <= 0) fail(fmt::format("cannot write ({})", n == 0 ? "nothing written" : reason()));
        if (at) *at += static_cast<uint64_t>(n);
        else size_ += static_cast<uint64_t>(n);
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
}

void OutputFile::write(std::span<const uint8_t> bytes) { put(bytes, std::nullopt); }

void OutputFile::rewrite(uint64_t offset, std::span<const uint8_t> bytes) {
    if (!rewritable()) fail("cannot write again where it has been written");
    put(bytes, offset);
}

void OutputFile::commit(std::optional<mode_t> mode) {
    if (temporary_.empty()) return;  // in place: every byte went out as it came
    // The owner first, as changing it may clear the set-id bits. Only root may
    // give a file away; anyone else's new file is simply theirs.
    if (owner_) (void)::fchown(fd_, owner_->first, owner_->second);
    if (::fchmod(fd_, mode.value_or(mode_)) != 0) fail(fmt::format("cannot set its permissions ({})", reason()));
    if (::fsync(fd_) != 0) fail(fmt::format("cannot write ({})", reason()));
    const int fd = std::exchange(fd_, -1);
    owns_fd_ = false;
    if (::close(fd) != 0) fail(fmt::format("cannot write ({})", reason()));
    if (set_) {
        set_->completed(index_in_set_, std::exchange(temporary_, {}), std::move(temporary_on_forced_end_));
        return;
    }
    put_in_place(temporary_, target_, name_);
    temporary_.clear();
    temporary_on_forced_end_ = {};
}

void put_in_place(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  const std::string& name) {
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw FileError(fmt::format("{}: cannot be replaced ({})", name, reason()));
    // The rename itself reaches the disk with the folder.
    const int folder =
        ::open(target.has_parent_path() ? target.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void write_output(OutputFile&& out, std::span<const uint8_t> bytes, std::optional<mode_t> mode) {
    OutputFile file = std::move(out);
    file.write(bytes);
    throw_if_stopped();
    file.commit(mode);
}

void write_output(const std::filesystem::path& path, std::span<const uint8_t> bytes, Links links, Devices devices) {
    write_output(OutputFile(path, links, devices), bytes);
}

void refuse_overwriting(const std::filesystem::path& output, std::span<const std::filesystem::path> inputs) {
    const auto out = identity_of(output);
    for (const auto& input : inputs) {
        if (same_file(identity_of(input), out))
            throw FileError(fmt::format("{}: is the input {} itself; nothing written", output.string(), input.string()));
    }
}

}  // namespace melovra::files
