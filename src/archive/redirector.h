#pragma once
// The file-call redirector: a hook in front of the DOS service interrupt that
// makes the files of the appended archive look like ordinary files. Opening an
// archived name gives the executable's own handle; seeks and reads on it move
// within that file's bytes inside the executable; everything else goes to DOS
// unchanged. The DOS exit takes the hook out and releases the executable and
// the directory first.
//
// The hook is not re-entrant: one request is served at a time, and no
// interrupt handler of the program calls DOS.
#include <cstdint>

#include "platform/machine.h"

namespace melovra {

struct Redirector {
    explicit Redirector(platform::Machine& m) : machine(m) {}
    Redirector(const Redirector&) = delete;
    Redirector& operator=(const Redirector&) = delete;

    platform::Machine& machine;

    uint16_t exe_handle = 0;        // open from install to exit
    uint32_t archive_start = 0;     // file offset of the archive in the executable
    uint16_t entry_count = 0;
    uint16_t directory_size = 0;    // entry_count × 21 bytes
    uint16_t directory_block = 0;   // DOS block (segment) holding the directory from byte 32; 0 = none
    platform::FarPtr previous_dos_handler{};

    // The open slot: the one archived file open at a time. Every archived open
    // gives the same handle, exe_handle.
    bool slot_in_use = false;       // until the first archived open no handle is served
    uint16_t slot_handle = 0;
    uint16_t slot_entry = 0;        // offset of its directory entry in directory_block
    uint32_t slot_position = 0;     // 0 .. slot_size
    // Where the open file's bytes lie in the executable, cut to the bytes the
    // executable holds: a directory that points past the file serves only
    // what exists.
    uint32_t exe_length = 0;
    uint32_t slot_start = 0;
    uint32_t slot_size = 0;

    platform::Machine::Code hook;   // file_call_hook's address while installed

    // Opens the executable by `name` (NUL-terminated, in the caller's memory),
    // reads the directory and puts the hook in front of vector 21h. Ends the
    // program through fatal_error_exit when the executable can't be read or
    // the directory can't be held.
    void install_redirector(platform::FarPtr name);
    // The interrupt 21h handler.
    void file_call_hook(platform::Registers& r);
    // "Fatal error occured!" and exit code 255, through DOS (and the hook,
    // once it is in place).
    [[noreturn]] void fatal_error_exit();

private:
    void forward(platform::Registers& r);
    bool read_exe(uint32_t position, platform::FarPtr buffer, uint16_t count);
    bool open_archived(platform::Registers& r);
    void open_slot(uint16_t entry);
    void seek_archived(platform::Registers& r);
    void read_archived(platform::Registers& r);
    void remove();
    platform::FarPtr scratch() const;
};

}  // namespace melovra
