/*
 * Tests a mode against one file type after another and returns a phrase with its article, ready to
 * follow "is" in a message.
 */
#include "files/file_kind.h"

#include <sys/stat.h>

namespace melovra::files {

std::string_view kind_name(mode_t mode) {
    if (S_ISREG(mode)) return "a file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "something other than a file";
}

}  // namespace melovra::files
