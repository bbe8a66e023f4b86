#include "platform/dos_files.h"

#include <algorithm>
#include <cctype>

#include "platform/registers.h"

namespace melovra::platform {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool valid_name_char(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return false;
    static constexpr std::string_view forbidden = "\"*+,./:;<=>?[\\]|";
    return forbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

constexpr std::string_view emm_device_name = "EMMXXXX0";

}  // namespace

DosFiles::DosFiles(std::filesystem::path drive, bool emm_device)
    : drive_(drive.empty() ? std::filesystem::current_path() : std::move(drive)), emm_device_(emm_device) {}

std::optional<std::string> DosFiles::dos_name(std::string_view name) {
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
    if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
    for (unsigned char c : base) if (!valid_name_char(c)) return std::nullopt;
    for (unsigned char c : ext) if (!valid_name_char(c)) return std::nullopt;
    return upper(name);
}

// Two host names can differ only in case ("tune.qsx", "TUNE.QSX"); DOS sees
// one file, and the one taken is the first in byte order, so every run opens
// the same one whatever order the host lists the directory in.
std::optional<std::filesystem::path> DosFiles::find(const std::string& wanted) const {
    std::error_code ec;
    std::optional<std::filesystem::path> best;
    for (const auto& entry : std::filesystem::directory_iterator(drive_, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (upper(entry.path().filename().string()) != wanted) continue;
        if (!best || entry.path().filename() < best->filename()) best = entry.path();
    }
    return best;
}

DosFiles::Result DosFiles::open(std::string_view name) {
    const auto wanted = dos_name(name);
    if (!wanted) return dos_error::file_not_found;
    const auto slot = std::find_if(handles_.begin() + first_file_handle, handles_.end(), [](const auto& h) { return !h; });
    OpenFile file;
    if (!emm_device_ || *wanted != emm_device_name) {
        const auto path = find(*wanted);
        if (!path) return dos_error::file_not_found;
        std::error_code ec;
        const auto size = std::filesystem::file_size(*path, ec);
        // A DOS file position is 32 bits; a larger host file cannot be served.
        if (ec || size > 0xFFFFFFFFu) return dos_error::access_denied;
        file.stream.emplace(*path, std::ios::binary);
        if (!*file.stream) return dos_error::access_denied;
        file.size = static_cast<uint32_t>(size);
    }
    if (slot == handles_.end()) return dos_error::too_many_open_files;
    *slot = std::move(file);
    return static_cast<uint32_t>(slot - handles_.begin());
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
    handles_[handle].reset();
    return 0;
}

std::variant<std::vector<uint8_t>, uint16_t> DosFiles::read(uint16_t handle, uint16_t count) {
    OpenFile* f = get(handle);
    if (!f) return dos_error::invalid_handle;
    const uint32_t available = f->position < f->size ? f->size - f->position : 0;
    const uint32_t n = std::min<uint32_t>(count, available);
    std::vector<uint8_t> out(n);
    if (n == 0) return out;
    std::ifstream& in = *f->stream;
    in.clear();
    in.seekg(f->position);
    in.read(reinterpret_cast<char*>(out.data()), n);
    // The host file shrank under us or failed: deliver what arrived.
    out.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    f->position += static_cast<uint32_t>(out.size());
    return out;
}

// Method 0 takes CX:DX as an unsigned position; methods 1 and 2 as a signed
// distance from the current position or the end.
DosFiles::Result DosFiles::seek(uint16_t handle, uint8_t method, int32_t offset) {
    OpenFile* f = get(handle);
    if (!f) return dos_error::invalid_handle;
    int64_t target = 0;
    switch (method) {
    case 0: target = static_cast<uint32_t>(offset); break;
    case 1: target = int64_t{f->position} + offset; break;
    case 2: target = int64_t{f->size} + offset; break;
    default: return dos_error::invalid_function;
    }
    if (target < 0 || target > 0xFFFFFFFFll) return dos_error::seek_error;
    f->position = static_cast<uint32_t>(target);
    return f->position;
}

DosFiles::Result DosFiles::device_info(uint16_t handle) const {
    const OpenFile* f = get(handle);
    if (!f) return dos_error::invalid_handle;
    return static_cast<uint32_t>(f->stream ? info_unwritten_file_on_c : info_emm_device);
}

size_t DosFiles::open_count() const {
    return static_cast<size_t>(std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h.has_value(); }));
}

}  // namespace melovra::platform
