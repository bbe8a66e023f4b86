#pragma once
// The virtual drive, served read-only under DOS 8.3 names matched
// case-insensitively: one host directory, or one file alone under one name.
// A name with a drive, a path separator or ".." is not found, so the drive
// never reaches outside what it serves.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/drive.h"

namespace melovra::platform {

class DosFiles {
public:
    static constexpr size_t handle_count = 20;
    static constexpr uint16_t first_file_handle = 5;  // 0..4: standard devices
    // IOCTL 00h information words: bit 7 = character device. A device also
    // answers IOCTL control strings (bit 14); a file gives its drive number in
    // bits 0..5 (2 = C:) and bit 6 while it has not been written to.
    static constexpr uint16_t info_character_device = 0x0080;
    static constexpr uint16_t info_emm_device = 0xC080;
    static constexpr uint16_t info_unwritten_file_on_c = 0x0042;

    using Result = std::variant<uint32_t, uint16_t>;  // value, or DOS error code

    DosFiles(Drive drive, bool emm_device);

    // A valid bare 8.3 name, upper-cased; nothing for anything else.
    static std::optional<std::string> dos_name(std::string_view name);
    // The host file that opening `name` on `drive` reads, when it is one
    // (not bytes made in memory, not a file that is not there).
    static std::optional<std::filesystem::path> served_file(const Drive& drive, std::string_view name);

    Result open(std::string_view name);
    uint16_t close(uint16_t handle);  // 0 or error
    // Bytes from the handle's position into `into`, at most its size; the
    // position moves on. The count read, or an error.
    Result read(uint16_t handle, std::span<uint8_t> into);
    Result seek(uint16_t handle, uint8_t method, int32_t offset);
    Result device_info(uint16_t handle) const;

    size_t open_count() const;

private:
    // Host files are read on demand, so opening a huge file costs nothing
    // until the program reads it. A file made in memory is read from the
    // drive's own bytes. The EMM device has neither. The stream lives apart,
    // so the table of handles is small and a machine clears little.
    struct OpenFile {
        std::unique_ptr<std::ifstream> stream;
        const std::vector<uint8_t>* bytes = nullptr;
        uint32_t size = 0;
        uint32_t position = 0;
    };
    Drive drive_;
    bool emm_device_;
    std::array<std::optional<OpenFile>, handle_count> handles_{};

    // 0 with `file` open, or the error: file_not_found, access_denied.
    uint16_t open_served(const std::string& dos_name, OpenFile& file) const;
    static uint16_t open_host_file(const std::filesystem::path& path, OpenFile& file);
    static std::optional<std::filesystem::path> find(const std::filesystem::path& directory, const std::string& dos_name);
    OpenFile* get(uint16_t handle);
    const OpenFile* get(uint16_t handle) const;
};

}  // namespace melovra::platform
