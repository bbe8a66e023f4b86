/*
 * Serves DOS file handles from a host directory or from one file, which is either a host path or
 * bytes in memory. A name is first checked and upper-cased, then matched against the drive, and
 * the result fills an entry of the handle table; later calls look that entry up by its number.
 * Each entry keeps its own position and the size taken at open, and reads work from those two.
 * Failures come back as DOS error codes.
 */
#include "platform/dos_files.h"

#include <algorithm>

#include "platform/ascii_case.h"
#include "platform/registers.h"

namespace melovra::platform {

namespace {

// Takes an unsigned char so that bytes from 80h up compare as large values and pass; as negative
// chars they would fail the first test.
bool valid_name_char(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return false;
    static constexpr std::string_view forbidden = "\"*+,./:;<=>?[\\]|";
    return forbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

constexpr std::string_view emm_device_name = "EMMXXXX0";
// A DOS file position is 32 bits; a larger file cannot be served.
constexpr uintmax_t max_file_size = 0xFFFFFFFFu;

}  // namespace

DosFiles::DosFiles(Drive drive, bool emm_device) : drive_(std::move(drive)), emm_device_(emm_device) {
    if (auto* directory = std::get_if<std::filesystem::path>(&drive_)) {
        // An empty path is fixed to the current directory here, so a later change of directory
        // does not move the drive.
        if (directory->empty()) *directory = std::filesystem::current_path();
    } else {
        auto& single = std::get<SingleFile>(drive_);
        single.dos_name = upper_case(single.dos_name);
    }
}

// Splits at the first dot, so "tune.qsx" gives "TUNE.QSX". In "A.B.C" the extension becomes "B.C",
// whose dot is a forbidden character. "README" passes, "README." does not, and a path fails on its
// colon or backslash.
std::optional<std::string> DosFiles::dos_name(std::string_view name) {
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
    if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
    for (unsigned char c : base) if (!valid_name_char(c)) return std::nullopt;
    for (unsigned char c : ext) if (!valid_name_char(c)) return std::nullopt;
    return upper_case(name);
}

// Two host names can differ only in case ("tune.qsx", "TUNE.QSX"); DOS sees
// one file, and the one taken is the first in byte order, so every run opens
// the same one whatever order the host lists the directory in.
std::optional<std::filesystem::path> DosFiles::find(const std::filesystem::path& directory, const std::string& wanted) {
    // A directory that cannot be opened yields an empty listing through the error code, and so no
    // match.
    std::error_code ec;
    std::optional<std::filesystem::path> best;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (upper_case(entry.path().filename().string()) != wanted) continue;
        if (!best || entry.path().filename() < best->filename()) best = entry.path();
    }
    return best;
}

DosFiles::Result DosFiles::open(std::string_view name) {
    const auto wanted = dos_name(name);
    if (!wanted) return dos_error::file_not_found;
    const auto slot = std::find_if(handles_.begin() + first_file_handle, handles_.end(), [](const auto& h) { return !h; });
    OpenFile file;
    // With the EMM device present its name wins over a file of that name. The entry then has
    // neither stream nor bytes, which is how device_info tells it from a file.
    if (!emm_device_ || *wanted != emm_device_name) {
        if (const uint16_t error = open_served(*wanted, file)) return error;
    }
    // Checked only after the file was opened: with a full table, a missing file still reports
    // file_not_found.
    if (slot == handles_.end()) return dos_error::too_many_open_files;
    *slot = std::move(file);
    return static_cast<uint32_t>(slot - handles_.begin());
}

// A single host file is found as a directory's would be: only while it is a
// regular file (a link is followed).
std::optional<std::filesystem::path> DosFiles::served_file(const Drive& drive, std::string_view name) {
    // Static, so the drive may not have been through the constructor: the empty directory and the
    // case of the single name are handled here again.
    const auto wanted = dos_name(name);
    if (!wanted) return std::nullopt;
    std::error_code ec;
    if (const auto* directory = std::get_if<std::filesystem::path>(&drive))
        return find(directory->empty() ? std::filesystem::current_path(ec) : *directory, *wanted);
    const SingleFile& single = std::get<SingleFile>(drive);
    const auto* path = std::get_if<std::filesystem::path>(&single.content);
    if (upper_case(single.dos_name) != *wanted || !path || !std::filesystem::is_regular_file(*path, ec))
        return std::nullopt;
    return *path;
}

uint16_t DosFiles::open_served(const std::string& wanted, OpenFile& file) const {
    if (const auto path = served_file(drive_, wanted)) return open_host_file(*path, file);
    const auto* single = std::get_if<SingleFile>(&drive_);
    // A single file given as a host path that served_file refused also gets here; testing the
    // alternative first keeps std::get from throwing.
    if (!single || wanted != single->dos_name ||
        !std::holds_alternative<std::shared_ptr<const std::vector<uint8_t>>>(single->content))
        return dos_error::file_not_found;
    const auto& bytes = std::get<std::shared_ptr<const std::vector<uint8_t>>>(single->content);
    if (bytes->size() > max_file_size) return dos_error::access_denied;
    // Borrowed pointer: the shared_ptr in drive_ keeps the bytes alive while the handle is open.
    file.bytes = bytes.get();
    file.size = static_cast<uint32_t>(bytes->size());
    return 0;
}

uint16_t DosFiles::open_host_file(const std::filesystem::path& path, OpenFile& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > max_file_size) return dos_error::access_denied;
    file.stream = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file.stream) return dos_error::access_denied;
    file.size = static_cast<uint32_t>(size);
    return 0;
}

DosFiles::OpenFile* DosFiles::get(uint16_t handle) {
    if (handle >= handle_count || !handles_[handle]) return nullptr;
    return &*handles_[handle];
}

const DosFiles::OpenFile* DosFiles::get(uint16_t handle) const {
    if (handle >= handle_count || !handles_[handle]) return nullptr;
    return &*handles_[handle];
}

uint16_t DosFiles::close(uint16_t handle) {
    if (!get(handle)) return dos_error::invalid_handle;
    // Destroys the entry and with it any host stream; open takes the lowest free slot, so this
    // number can soon be given out again.
    handles_[handle].reset();
    return 0;
}

DosFiles::Result DosFiles::read(uint16_t handle, std::span<uint8_t> into) {
    OpenFile* f = get(handle);
    if (!f) return dos_error::invalid_handle;
    // A seek may leave the position past the end. With size 100 and position 150 the plain
    // unsigned subtraction would wrap to 4294967246 instead of giving 0.
    const uint32_t available = f->position < f->size ? f->size - f->position : 0;
    const auto n = static_cast<uint32_t>(std::min<size_t>(into.size(), available));
    if (n == 0) return 0u;
    if (f->bytes) {
        std::copy_n(f->bytes->begin() + f->position, n, into.begin());
        f->position += n;
        return n;
    }
    std::ifstream& in = *f->stream;
    // An earlier short read leaves the stream's fail bit set, and seekg would then do nothing. The
    // seek is needed each time because DosFiles::seek changes only the stored position.
    in.clear();
    in.seekg(f->position);
    in.read(reinterpret_cast<char*>(into.data()), n);
    // The host file shrank under us or failed: deliver what arrived.
    const auto got = static_cast<uint32_t>(std::max<std::streamsize>(in.gcount(), 0));
    f->position += got;
    return got;
}

// Method 0 takes CX:DX as an unsigned position; methods 1 and 2 as a signed
// distance from the current position or the end.
DosFiles::Result DosFiles::seek(uint16_t handle, uint8_t method, int32_t offset) {
    OpenFile* f = get(handle);
    if (!f) return dos_error::invalid_handle;
    int64_t target = 0;
    switch (method) {
    // The cast undoes the sign: an offset of -1 means position 4294967295. For method 2, size 100
    // and offset -10 give 90.
    case 0: target = static_cast<uint32_t>(offset); break;
    case 1: target = int64_t{f->position} + offset; break;
    case 2: target = int64_t{f->size} + offset; break;
    default: return dos_error::invalid_function;
    }
    // Past the end is allowed, up to 32 bits; a refused seek leaves the position as it was.
    if (target < 0 || target > 0xFFFFFFFFll) return dos_error::seek_error;
    f->position = static_cast<uint32_t>(target);
    return f->position;
}

DosFiles::Result DosFiles::device_info(uint16_t handle) const {
    const OpenFile* f = get(handle);
    if (!f) return dos_error::invalid_handle;
    return static_cast<uint32_t>(f->stream || f->bytes ? info_unwritten_file_on_c : info_emm_device);
}

size_t DosFiles::open_count() const {
    return static_cast<size_t>(std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h.has_value(); }));
}

}  // namespace melovra::platform
