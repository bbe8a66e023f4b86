#pragma once
// A folder where every write fails for want of space: a small tmpfs mounted
// there and filled up, when the tests may mount (root). Elsewhere the same
// failure is brought about for a command run through the shell by a file
// size limit of a kilobyte (`ulimit -f 2`, SIGXFSZ ignored so the write
// returns EFBIG), which shell_prefix() gives: below every output of the
// tests, above the messages the shell collects in files.
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace melovra::test_support {

class FullFolder {
public:
    FullFolder() : mounted_(::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") == 0) {}
    ~FullFolder() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

    // Call once the files a test puts there first are written.
    void fill() const {
        if (!mounted_) return;
        std::ofstream filler(dir_ / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    // Files in the folder other than the filler.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            if (e.path().filename() != "filler") all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    std::string shell_prefix() const { return mounted_ ? "" : "trap '' XFSZ; ulimit -f 2; "; }
    bool mounted() const { return mounted_; }

private:
    TempDir dir_;
    bool mounted_;
};

// The same failure for this process's own writes where no tmpfs could be
// mounted: a 1 KiB file size limit while it lives, SIGXFSZ ignored.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

}  // namespace melovra::test_support
