#pragma once
// Where a desktop keeps pictures, as xdg-user-dir PICTURES says: the
// XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default),
// else ~/Pictures, else the current folder — each only if it is a folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace melovra::host {

std::filesystem::path pictures_folder(const std::function<std::optional<std::string>(const char*)>& env);

}  // namespace melovra::host
