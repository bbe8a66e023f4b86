/*
 * Switches standard input to unbuffered, silent polling for the life of a Terminal and turns the
 * bytes that arrive into keys. The saved modes are the one shared state: they are set only when
 * input is a terminal whose modes could be read, and both the restore on destruction and the
 * reading of keys depend on them. Reading drains whatever is waiting, then hands it to the parser
 * in one piece.
 */
#include "terminal.h"

#include <unistd.h>

#include <array>

namespace melovra::tools {

Terminal::Terminal() {
    termios modes{};
    if (::isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &modes) == 0) {
        saved_ = modes;
        // No line buffering, no echo, reads return at once; signals from
        // the keyboard (Ctrl+C) stay on.
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // With both values zero a read with nothing waiting returns 0, which ends the loop in
        // read_keys instead of blocking it.
        modes.c_cc[VMIN] = 0;
        modes.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
}

Terminal::~Terminal() {
    if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &*saved_);
}

std::vector<Key> Terminal::read_keys() {
    if (!saved_) return {};
    std::string bytes;
    std::array<char, 64> buffer{};
    ssize_t n = 0;
    while ((n = ::read(STDIN_FILENO, buffer.data(), buffer.size())) > 0) bytes.append(buffer.data(), static_cast<size_t>(n));
    return parse_keys(bytes);
}

std::vector<Key> parse_keys(const std::string& bytes) {
    std::vector<Key> keys;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '[') {
            const char code = bytes[i + 2];
            // This leaves i on the code byte, and the loop's own step moves past it: ESC [ D gives
            // left and nothing else. For ESC [ 5 ~ the code is 5, so the inner loop runs on to the
            // ~.
            i += 2;
            if (code == 'C') keys.push_back(Key::right);
            else if (code == 'D') keys.push_back(Key::left);
            // Other sequences (function keys, Home...) end with a letter or ~.
            else if ((code < 'A' || code > 'Z') && code != '~') {
                while (i + 1 < bytes.size() && bytes[i] != '~' && !(bytes[i] >= 'A' && bytes[i] <= 'Z')) ++i;
            }
            continue;
        }
        switch (c) {
        case ' ': keys.push_back(Key::space); break;
        case 'n': case 'N': case '\n': case '\r': keys.push_back(Key::next); break;
        case 'p': case 'P': case '\x7f': case '\b': keys.push_back(Key::previous); break;
        case 'q': case 'Q': case '\x1b': keys.push_back(Key::quit); break;
        case '+': case '=': keys.push_back(Key::louder); break;
        case '-': case '_': keys.push_back(Key::softer); break;
        default: break;
        }
    }
    return keys;
}

}  // namespace melovra::tools
