#pragma once
// A capture file that cannot be written: the run ends with this message.
#include <stdexcept>

namespace melovra::host {

struct CaptureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace melovra::host
