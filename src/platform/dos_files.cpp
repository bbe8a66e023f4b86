#include "platform/dos_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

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

std::optional<std::filesystem::path> DosFiles::find(const std::string& wanted) const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(drive_, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string host_name = entry.path().filename().string();
        if (upper(host_name) == wanted) return entry.path();
    }
    return std::nullopt;
}

DosFiles::Result DosFiles::open(std::string_view name) {
    const auto wanted = dos_name(name);
    if (!wanted) return dos_error::file_not_found;
    auto slot = std::find_if(handles_.begin() + first_file_handle, handles_.end(), [](const auto& h) { return !h; });
    OpenFile file;
    if (emm_device_ && *wanted == emm_device_name) {
        // the device: no bytes
    } else {
        const auto path = find(*wanted);
        if (!path) return dos_error::file_not_found;
        std::ifstream in(*path, std::ios::binary);
        if (!in) return dos_error::access_denied;
        file.bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    if (!f->bytes) return std::vector<uint8_t>{};
    const auto& bytes = *f->bytes;
    const uint32_t available = f->position < bytes.size() ? static_cast<uint32_t>(bytes.size()) - f->position : 0;
    const uint32_t n = std::min<uint32_t>(count, available);
    std::vector<uint8_t> out(bytes.begin() + f->position, bytes.begin() + f->position + n);
    f->position += n;
    return out;
}

DosFiles::Result DosFiles::seek(uint16_t handle, uint8_t method, int32_t offset) {
    OpenFile* f = get(handle);
    if (!f) return dos_error::invalid_handle;
    int64_t origin = 0;
    if (method == 1) origin = f->position;
    else if (method == 2) origin = f->bytes ? static_cast<int64_t>(f->bytes->size()) : 0;
    else if (method != 0) return dos_error::invalid_function;
    const int64_t target = origin + offset;
    if (target < 0 || target > 0xFFFFFFFFll) return dos_error::seek_error;
    f->position = static_cast<uint32_t>(target);
    return f->position;
}

DosFiles::Result DosFiles::device_info(uint16_t handle) const {
    const OpenFile* f = get(handle);
    if (!f) return dos_error::invalid_handle;
    return static_cast<uint32_t>(f->bytes ? info_file_on_c : info_emm_device);
}

size_t DosFiles::open_count() const {
    return static_cast<size_t>(std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h.has_value(); }));
}

}  // namespace melovra::platform
