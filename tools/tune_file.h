#pragma once
// Reading a tune file from the host for the subcommands that play one.
#include <fmt/core.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "music/tune_format.h"
#include "platform/memory.h"
#include "soundmem/arena.h"

namespace melovra::tools {

// The file's bytes; refuses a file the sound arena cannot hold (with the
// channel records, volume table and status history behind it) and a channel
// count the mixer cannot play.
inline std::vector<uint8_t> read_tune_file(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw ToolError(fmt::format("cannot open {}: {}", path, error.message()));
    constexpr uint32_t behind_image = channel_record_size * max_channels + volume_table_size + status_history_size;
    if (size > platform::Memory::size - arena_base - behind_image) {
        throw ToolError(fmt::format("{} is too large for the sound arena ({} bytes)", path, size));
    }
    std::vector<uint8_t> bytes(size);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw ToolError(fmt::format("cannot read {}", path));
    }
    const uint16_t channels = bytes.size() >= tune_layout::channel_count + 2
                                  ? static_cast<uint16_t>(bytes[tune_layout::channel_count] | (bytes[tune_layout::channel_count + 1] << 8))
                                  : 0;
    if (channels == 0 || channels > max_channels) {
        throw ToolError(fmt::format("{}: channel count {} is outside 1..{}", path, channels, max_channels));
    }
    return bytes;
}

}  // namespace melovra::tools
