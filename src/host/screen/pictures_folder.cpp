/*
 * Finds the pictures folder from the environment lookup passed in, the user-dirs.dirs file and the
 * file system. pictures_folder takes a candidate only if is_folder agrees, and without a HOME it
 * goes straight to the current folder.
 */
#include "host/screen/pictures_folder.h"

#include <fstream>

namespace melovra::host {

namespace {

// The value of XDG_PICTURES_DIR="..." in a user-dirs.dirs file, $HOME expanded.
std::optional<std::filesystem::path> configured(const std::filesystem::path& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        // The key ends in the opening quote; the size test keeps that quote from counting as the
        // closing one too.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With home /h, $HOME/Pics becomes /h/Pics.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        // The first matching line decides; later ones are not read.
        if (value.empty() || value.front() != '/') return std::nullopt;  // only absolute paths count
        return std::filesystem::path(value);
    }
    return std::nullopt;
}

bool is_folder(const std::filesystem::path& p) {
    // With an error code, a failed lookup counts as no folder instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

}  // namespace

std::filesystem::path pictures_folder(const std::function<std::optional<std::string>(const char*)>& env) {
    const std::string home = env("HOME").value_or("");
    if (!home.empty()) {
        const auto config_home = env("XDG_CONFIG_HOME");
        const std::filesystem::path config =
            config_home && !config_home->empty() ? std::filesystem::path(*config_home) : std::filesystem::path(home) / ".config";
        if (const auto dir = configured(config / "user-dirs.dirs", home); dir && is_folder(*dir)) return *dir;
        if (is_folder(std::filesystem::path(home) / "Pictures")) return std::filesystem::path(home) / "Pictures";
    }
    return ".";
}

}  // namespace melovra::host
