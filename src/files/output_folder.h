#pragma once
// Writing a folder of files so that it appears whole or not at all. The
// folder is made beside its target under a fresh name (mkdtemp), filled file
// by file through OutputFile, and renamed onto the target only when every
// file is complete; until then, and whenever anything fails, the target is
// left as it was and the folder aside is removed. An existing target is
// replaced only when it is a plain folder whose every file is one this output
// writes again, so nothing else that lies there is lost; a link, another kind
// of file, or a folder holding anything more is refused before a byte is
// written. The files inside are never written through a link.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>

namespace melovra::files {

class OutputFolder {
public:
    // Throws FileError for a target that may not be replaced, or when the
    // folder aside cannot be made.
    explicit OutputFolder(const std::filesystem::path& target);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();  // an uncommitted folder aside is removed

    // Refuses (FileError) a target that holds one of the inputs (through any
    // link), as replacing it would take the input away.
    void refuse_holding(std::span<const std::filesystem::path> inputs) const;

    // One file at `relative` (no "..", not absolute; its folders are made),
    // given `mode` or what the umask leaves of rw-rw-rw-. Throws FileError.
    void write(const std::filesystem::path& relative, std::span<const uint8_t> bytes,
               std::optional<mode_t> mode = std::nullopt);

    // The folder in place. Refused (Interrupted) if a stop signal came first;
    // throws FileError, and the target is then left as it was.
    void commit();

private:
    void check_replaceable() const;

    std::filesystem::path target_;
    std::filesystem::path aside_;  // empty once committed
    bool replaces_ = false;        // a folder lies at the target
    std::set<std::filesystem::path> written_;
};

}  // namespace melovra::files
