/*
 * Opens a path, checks on the open descriptor that it is a regular file within the caller's limit,
 * and reads it to its end into one vector. Both entry points build a temporary Input, whose
 * constructor makes these checks; read_input then reads through it, while check_input drops it
 * unread. Failures are thrown as FileError with the path in front.
 */
#include "files/input_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_error.h"
#include "files/file_kind.h"

namespace melovra::files {

namespace {

std::string size_in_words(uint64_t bytes) {
    // Only an exact multiple of 2^20 is given in MiB, so a limit is never rounded: 16,777,216
    // reads "16 MiB", 1,500,000 stays in bytes.
    if (bytes % (uint64_t{1} << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
    return fmt::format("{} bytes", bytes);
}

// An open descriptor, closed on every way out.
class Input {
public:
    Input(const std::filesystem::path& path, const InputKind& kind) : path_(path) {
        // O_NONBLOCK: opening a pipe for reading would wait for a writer.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            if (errno == ENOENT) fail("no such file");
            fail(fmt::format("cannot be read ({})", std::strerror(errno)));
        }
        struct stat st {};
        // Asked of the descriptor, not the path, so the answer is about the very file that will be
        // read even if the name changes meanwhile.
        if (::fstat(fd_, &st) != 0) fail(fmt::format("cannot be read ({})", std::strerror(errno)));
        if (!S_ISREG(st.st_mode)) fail(fmt::format("is {}, not a file", kind_name(st.st_mode)));
        size_ = static_cast<uint64_t>(st.st_size);
        if (size_ > kind.max_bytes) fail(fmt::format("{} bytes, more than the {} {} can be", size_, size_in_words(kind.max_bytes), kind.what));
        max_bytes_ = kind.max_bytes;
    }
    ~Input() { ::close(fd_); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // To the end, which may have moved since the size was taken: never more
    // than the limit and one byte, which tells a file that grew past it.
    std::vector<uint8_t> read_all(std::string_view what) {
        // The extra byte leaves room to see the end: a 100-byte file fills 100 of 101, and the
        // next read returns 0 without the buffer growing.
        std::vector<uint8_t> bytes(static_cast<size_t>(size_) + 1);
        size_t got = 0;
        while (true) {
            if (got == bytes.size()) {
                if (got > max_bytes_) fail(fmt::format("grew past the {} {} can be while being read", size_in_words(max_bytes_), what));
                // Doubling stops at the limit plus one. With a limit of 1,000, a file first seen
                // at 600 bytes gets 601, then 1,001; filling that proves it too long.
                bytes.resize(std::min<uint64_t>(max_bytes_ + 1, uint64_t{bytes.size()} * 2));
            }
            const ssize_t n = ::read(fd_, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(fmt::format("cannot be read ({})", std::strerror(errno)));
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    [[noreturn]] void fail(const std::string& why) const { throw FileError(fmt::format("{}: {}", path_.string(), why)); }

    std::filesystem::path path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t max_bytes_ = 0;
};

}  // namespace

std::vector<uint8_t> read_input(const std::filesystem::path& path, const InputKind& kind) {
    return Input(path, kind).read_all(kind.what);
}

void check_input(const std::filesystem::path& path, const InputKind& kind) { Input(path, kind); }

}  // namespace melovra::files
