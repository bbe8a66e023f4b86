#pragma once
// A reader of a named pipe that takes a few bytes and goes away, as a player
// that is closed mid-stream does. It reads on a thread of its own, as the
// writer under test waits in its open until a reader comes.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace melovra::test_support {

class LeavingReader {
public:
    LeavingReader(const std::filesystem::path& fifo, size_t bytes)
        : fifo_(fifo), reader_([fifo, bytes] {
              const int fd = ::open(fifo.c_str(), O_RDONLY);
              std::vector<char> some(bytes);
              (void)!::read(fd, some.data(), some.size());
              ::close(fd);
          }) {}
    // Should no writer ever have come, the reader still waits in its open:
    // a writer of our own lets it go.
    ~LeavingReader() {
        const int unblock = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        reader_.join();
        if (unblock >= 0) ::close(unblock);
    }
    LeavingReader(const LeavingReader&) = delete;
    LeavingReader& operator=(const LeavingReader&) = delete;

private:
    std::filesystem::path fifo_;
    std::thread reader_;
};

}  // namespace melovra::test_support
