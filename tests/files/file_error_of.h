#pragma once
// The message of the FileError a step throws, or "" when it throws none.
#include <string>

#include "files/file_error.h"

namespace melovra::files_test {

template <typename Step>
std::string file_error_of(Step step) {
    try {
        step();
    } catch (const files::FileError& e) {
        return e.what();
    }
    return "";
}

}  // namespace melovra::files_test
