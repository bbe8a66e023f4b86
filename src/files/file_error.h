#pragma once
// A file that cannot be read or written as asked. The message names the file
// and the reason ("PATH: no such file"), ready to be printed as one line.
#include <stdexcept>

namespace melovra::files {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A write to a pipe whose reader has gone (EPIPE: SIGPIPE is ignored, see
// files/standard_streams.h).
struct ReaderGone : FileError {
    using FileError::FileError;
};

}  // namespace melovra::files
