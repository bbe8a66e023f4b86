#include "soundmem/tune_loader.h"

#include <optional>
#include <string>

#include <fmt/core.h>

#include "data/program_calls.h"
#include "data/program_image.h"
#include "music/tune_format.h"
#include "platform/dos_requests.h"
#include "soundmem/flat_mode.h"

namespace melovra {

using platform::FarPtr;
using platform::Machine;
using platform::Registers;

namespace {

constexpr uint8_t load_failure_exit_code = 1;
constexpr uint32_t max_shown_name = 64;

// The name as a message can show it: printable ASCII, "$" (which would end
// the print-string early) and everything else as "?".
std::string shown_name(const platform::Memory& memory, FarPtr name) {
    std::string shown;
    const uint32_t at = platform::linear(name.segment, name.offset);
    for (uint32_t i = 0; i < max_shown_name; ++i) {
        const uint8_t c = memory.read8(at + i);
        if (c == 0) break;
        shown.push_back(c >= 0x20 && c < 0x7F && c != '$' ? static_cast<char>(c) : '?');
    }
    return shown;
}

// One load: the steps in the order DOS sees them, and the one way out on a
// failure, which gives back what the load holds before it ends the program.
class TuneLoad {
public:
    TuneLoad(Machine& machine, SoundArena& arena, FarPtr name, uint32_t start_offset, const std::function<void()>& before_message)
        : machine_(machine), arena_(arena), name_(name), shown_name_(shown_name(machine_.memory, name)),
          file_position_(start_offset), before_message_(before_message) {}

    void run() {
        enter_flat_mode(machine_);
        allocate_buffer();
        open_file();
        copy_chunks();
        arena_.tune_end = file_position_;
        release();
        check_channel_count();
    }

private:
    void allocate_buffer() {
        Registers r = dos::allocate(load_buffer_paragraphs);
        machine_.int21(r);
        // The program itself ends here with exit code 0 and says nothing,
        // which reports a failure as success; a line and code 1 instead.
        if (r.carry) fail("Not enough memory to load the tune.");
        buffer_ = r.ax;
    }

    void open_file() {
        Registers r = dos::open(name_, dos::read_write);
        machine_.int21(r);
        if (r.carry) fail(fmt::format("Cannot open the tune file {}.", shown_name_));
        handle_ = r.ax;
    }

    // Every chunk is preceded by a seek to its absolute position, although
    // the reads follow one another; a short read ends the file (a file whose
    // length is a multiple of the chunk size ends with a read of 0 bytes).
    // The limit is tested before each copy, against the position the read
    // ends at, so the last test covers tune_end itself, start offset included.
    void copy_chunks() {
        for (;;) {
            seek_to(file_position_);
            const uint16_t n = read_chunk();
            if (uint64_t{file_position_} + n > max_tune_end) {
                fail(fmt::format("The tune file {} is too large to load.", shown_name_));
            }
            // The buffer is in conventional memory, the arena above it.
            machine_.memory.write_block(arena_base + bytes_loaded_, machine_.memory.view(platform::linear(buffer_, load_chunk_offset), n));
            file_position_ += n;
            bytes_loaded_ += n;
            if (n != load_chunk_size) break;
        }
    }

    void seek_to(uint32_t position) {
        Registers r = dos::seek(*handle_, position, dos::from_start);
        machine_.int21(r);
        if (r.carry) fail(fmt::format("Cannot seek in the tune file {}.", shown_name_));
    }

    uint16_t read_chunk() {
        Registers r = dos::read(*handle_, FarPtr{buffer_, load_chunk_offset}, load_chunk_size);
        machine_.int21(r);
        // More than was asked for would be bytes from beyond the buffer.
        if (r.carry || r.ax > load_chunk_size) {
            fail(fmt::format("Cannot read the tune file {}.", shown_name_));
        }
        return r.ax;
    }

    // The word at tune offset 0x820 sizes the channel records and every
    // per-channel table of the player, which have room for 32 channels; a
    // count outside 1..32 (or an image too short to hold one, which would
    // leave the previous tune's word there) is outside the format and is not
    // played.
    void check_channel_count() {
        if (bytes_loaded_ < tune_layout::channel_count + 2) {
            fail(fmt::format("The tune file {} is too short to be a tune.", shown_name_));
        }
        const uint16_t channels = machine_.memory.read16(arena_base + tune_layout::channel_count);
        if (channels == 0 || channels > max_channels) {
            fail(fmt::format("The tune file {} has {} channels; a tune has 1 to {}.", shown_name_,
                             channels, max_channels));
        }
    }

    void release() {
        if (handle_) {
            Registers r = dos::close(*handle_);
            machine_.int21(r);
            handle_.reset();
        }
        if (buffer_) {
            Registers r = dos::free(buffer_);
            machine_.int21(r);
            buffer_ = 0;
        }
    }

    [[noreturn]] void fail(const std::string& message) {
        release();
        if (before_message_) before_message_();
        dos_print(machine_, message + "\r\n");
        dos_exit(machine_, load_failure_exit_code);
    }

    Machine& machine_;
    SoundArena& arena_;
    FarPtr name_;
    std::string shown_name_;
    uint32_t file_position_;
    uint32_t bytes_loaded_ = 0;
    uint16_t buffer_ = 0;  // segment; 0 = not allocated
    std::optional<uint16_t> handle_;
    const std::function<void()>& before_message_;
};

}  // namespace

void load_tune(Machine& machine, SoundArena& arena, FarPtr name, uint32_t start_offset, const std::function<void()>& before_message) {
    TuneLoad(machine, arena, name, start_offset, before_message).run();
}

// A name longer than the buffer is cut; DOS reads no further than that
// either, and what is left is no 8.3 name, so the open fails as it should.
void load_tune(Machine& machine, SoundArena& arena, std::string_view name, uint32_t start_offset) {
    const FarPtr at{program_image::data_segment(machine), program_image::tune_name};
    const std::string_view kept = name.substr(0, program_image::tune_name_size - 1u);
    const uint32_t to = platform::linear(at.segment, at.offset);
    machine.memory.write_text(to, kept);
    machine.memory.write8(to + static_cast<uint32_t>(kept.size()), 0);
    load_tune(machine, arena, at, start_offset);
}

}  // namespace melovra
