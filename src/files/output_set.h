#pragma once
// Files that make one output together (a render's one file per channel): all
// of them in place, or none. Every name is checked before anything is
// written: only a regular file is replaced, so a link (to another of the
// files, or anywhere), a device, a pipe or a directory under one of the
// names is refused, as are a name given twice, two names of one file, and a
// name of an input. Each file is written aside as an OutputFile writes one;
// its commit() makes it complete there, and commit() here renames them all
// into place once every one is. Until then, and whenever one of them fails or
// a stop signal ends the work, every old file stays as it was and every
// temporary file is removed.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "files/output_file.h"

namespace melovra::files {

class OutputSet {
public:
    // Opens every file aside. Throws FileError, and then nothing is made.
    OutputSet(const std::vector<std::filesystem::path>& paths, std::span<const std::filesystem::path> inputs);
    ~OutputSet();  // every temporary file not put in place is removed
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    size_t size() const { return files_.size(); }
    // The file for paths[i], taken once; the set outlives it.
    OutputFile take(size_t i);

    // Renames every file into place. Throws FileError, and nothing is put in
    // place, when one was not completed or something other than a file has
    // come to lie under one of the names. A rename that fails all the same
    // (the folder changed in the moments of the renames) is told with the
    // names already in place.
    void commit();

private:
    friend class OutputFile;
    void completed(size_t i, std::filesystem::path temporary, RemovedOnForcedEnd on_forced_end);

    struct Member {
        std::string name;
        std::filesystem::path target, temporary;  // temporary: empty until completed
        RemovedOnForcedEnd temporary_on_forced_end;
    };
    std::vector<OutputFile> files_;
    std::vector<Member> members_;
};

}  // namespace melovra::files
