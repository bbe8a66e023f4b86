#pragma once
// A private temporary directory for a test, removed with everything in it
// when the test ends. Serves as a machine's virtual drive.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/files.h"

namespace melovra::test_support {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "melovra-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes a file in the directory; its path.
    std::filesystem::path write(std::string_view name, std::span<const uint8_t> bytes) const {
        const auto file = *this / name;
        write_bytes(file, bytes);
        return file;
    }
    std::filesystem::path write(std::string_view name, std::string_view text) const {
        const auto file = *this / name;
        write_text(file, text);
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace melovra::test_support
