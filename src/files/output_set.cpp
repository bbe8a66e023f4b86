#include "files/output_set.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "files/file_error.h"
#include "files/file_identity.h"
#include "files/file_kind.h"

namespace melovra::files {

namespace {

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& why) {
    throw FileError(fmt::format("{}: {}; nothing written", path.string(), why));
}

// Two names of one file overwrite each other's work: the same name in one
// folder however the way there is written, or two names of one existing file
// (a hard link; a symbolic one is refused as every link is).
void refuse_the_same_file_twice(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::optional<FileIdentity>> seen;
    for (const auto& path : paths) {
        seen.push_back(identity_of(path, Links::refuse));
        for (size_t j = 0; j + 1 < seen.size(); ++j)
            if (same_file(seen[j], seen.back())) refuse(path, fmt::format("is the same file as {}", paths[j].string()));
    }
}

}  // namespace

OutputSet::OutputSet(const std::vector<std::filesystem::path>& paths, std::span<const std::filesystem::path> inputs) {
    refuse_the_same_file_twice(paths);
    for (const auto& path : paths) refuse_overwriting(path, inputs);
    // Opened only once every name has passed the checks above; a name the
    // opening refuses removes the temporary files made before it.
    files_.reserve(paths.size());
    for (const auto& path : paths) {
        try {
            files_.emplace_back(path, Links::refuse, Devices::refuse);
        } catch (const FileError& e) {
            throw FileError(fmt::format("{}; nothing written", e.what()));
        }
        files_.back().set_ = this;
        files_.back().index_in_set_ = members_.size();
        members_.push_back({files_.back().name(), files_.back().target_, {}, {}});
    }
}

OutputSet::~OutputSet() {
    for (const Member& m : members_)
        if (!m.temporary.empty()) ::unlink(m.temporary.c_str());
}

OutputFile OutputSet::take(size_t i) { return std::move(files_.at(i)); }

void OutputSet::completed(size_t i, std::filesystem::path temporary, RemovedOnForcedEnd on_forced_end) {
    members_.at(i).temporary = std::move(temporary);
    members_.at(i).temporary_on_forced_end = std::move(on_forced_end);
}

void OutputSet::commit() {
    for (const Member& m : members_)
        if (m.temporary.empty()) throw FileError(fmt::format("{}: not complete; nothing put in place", m.name));
    // A render takes minutes: what has come to lie under a name meanwhile is
    // looked at again, so that no rename fails for it after others are done.
    for (const Member& m : members_) {
        struct stat st {};
        if (::lstat(m.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw FileError(
                fmt::format("{}: is {} now; not replaced, and nothing put in place", m.name, kind_name(st.st_mode)));
    }
    // No stop request is looked at from here on: the renames take moments,
    // and all of them together are the change.
    std::string done;
    for (Member& m : members_) {
        try {
            put_in_place(m.temporary, m.target, m.name);
        } catch (const FileError& e) {
            throw FileError(done.empty() ? std::string(e.what())
                                         : fmt::format("{}; already in place: {}", e.what(), done));
        }
        m.temporary.clear();
        m.temporary_on_forced_end = {};
        done += (done.empty() ? "" : ", ") + m.name;
    }
}

}  // namespace melovra::files
