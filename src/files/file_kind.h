#pragma once
// Words for what a path names other than a regular file.
#include <sys/types.h>

#include <string_view>

namespace melovra::files {

// "a directory", "a character device", "a pipe", ...
std::string_view kind_name(mode_t mode);

}  // namespace melovra::files
