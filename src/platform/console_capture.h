#pragma once
// A host that only keeps the console text the machine shows: for tools that
// turn the program's messages into their own, and for tests.
#include <string>
#include <string_view>

#include "platform/host_port.h"

namespace melovra::platform {

class ConsoleCapture : public HostPort {
public:
    void console_output(std::string_view utf8) override { text.append(utf8); }
    std::string text;
};

}  // namespace melovra::platform
