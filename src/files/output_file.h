#pragma once
// Writing a file so that no failure can cost the user one. A new or existing
// regular file is written beside itself under a fresh name (mkstemp: created,
// never opened through anything already there), flushed to disk and renamed
// over the target only when complete; until then, and whenever the writing
// fails, the target is left as it was and the temporary file is removed. An
// existing character device or pipe (/dev/null, /dev/stdout on a pipe) is
// written in place and never replaced; a terminal is refused, as the data is
// binary. Anything else that exists there (a directory, a socket, a block
// device, a link to nothing) is refused. A link the user named is followed to
// the file it names, and that file is replaced; with Links::refuse it is
// refused instead. The executable the process runs from is never replaced,
// by any name. A name the program makes up itself (a screenshot's
// frame-000060.png in a folder the user named) is taken with Links::replace:
// whatever link is there gives way to the new file and is never followed, and
// only a regular file or a link is replaced, as nobody asked for a device or
// a pipe under that name. With Devices::refuse only a regular file is
// replaced and a device or pipe is refused, never opened: where a name was
// not the user's own choice (an archive's entries, a render's stems), writing
// into a planted device or waiting for a planted pipe's reader would be the
// plant's doing.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "files/stop_signals.h"

namespace melovra::files {

enum class Links { follow, refuse, replace };
enum class Devices { write_in_place, refuse };

class OutputSet;

class OutputFile {
public:
    // Throws FileError.
    explicit OutputFile(const std::filesystem::path& path, Links links = Links::follow,
                        Devices devices = Devices::write_in_place);
    // The process's standard output, written in place. Throws FileError when
    // it is a terminal.
    static OutputFile standard_output();

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile();  // an uncommitted temporary file is removed

    // Throws FileError; size() counts what reached the file even then.
    void write(std::span<const uint8_t> bytes);
    // Only a file written aside can be written again where it has been
    // written; a device or pipe takes its bytes once, in order.
    bool rewritable() const { return !temporary_.empty(); }
    void rewrite(uint64_t offset, std::span<const uint8_t> bytes);
    uint64_t size() const { return size_; }

    // The file in place: flushed, given `mode` (by default the replaced
    // file's, or what the umask leaves of rw-rw-rw- for a new one) and the
    // replaced file's owner where the process may, and renamed over the target. Throws FileError, and the target is
    // then left as it was. A file of an OutputSet is made complete here and renamed by the set.
    void commit(std::optional<mode_t> mode = std::nullopt);

    // As the user named it, for messages.
    const std::string& name() const { return name_; }

private:
    friend class OutputSet;
    OutputFile() = default;
    void open_in_place(const std::filesystem::path& path);
    void open_aside(const std::filesystem::path& target, mode_t mode);
    void put(std::span<const uint8_t> bytes, std::optional<uint64_t> at);
    [[noreturn]] void fail(const std::string& why) const;

    std::string name_;
    int fd_ = -1;
    bool owns_fd_ = false;
    std::filesystem::path target_;     // what the temporary file is renamed to
    std::filesystem::path temporary_;  // empty when written in place
    RemovedOnForcedEnd temporary_on_forced_end_;
    mode_t mode_ = 0;
    std::optional<std::pair<uid_t, gid_t>> owner_;  // of the file replaced
    uint64_t size_ = 0;
    OutputSet* set_ = nullptr;  // renames the file once every file of the set is complete
    size_t index_in_set_ = 0;
};

// Renames `temporary` over `target` and makes the rename reach the disk with
// the folder. Throws FileError naming `name`.
void put_in_place(const std::filesystem::path& temporary, const std::filesystem::path& target, const std::string& name);

// The whole file through an OutputFile, refused (Interrupted) if a stop
// signal came before it was complete.
void write_output(OutputFile&& out, std::span<const uint8_t> bytes, std::optional<mode_t> mode = std::nullopt);
void write_output(const std::filesystem::path& path, std::span<const uint8_t> bytes, Links links = Links::follow,
                  Devices devices = Devices::write_in_place);

// Refuses (FileError) an output that is one of the inputs (the same device
// and inode, through any link), before anything is written.
void refuse_overwriting(const std::filesystem::path& output, std::span<const std::filesystem::path> inputs);

}  // namespace melovra::files
