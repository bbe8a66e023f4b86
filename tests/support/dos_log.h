#pragma once
// A hook in front of DOS, for its lifetime, that records every call the program makes (and what
// DOS answered) before passing it on; `fail` makes chosen calls fail instead,
// as a broken disk or a faulty hook would.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"

namespace melovra::test_support {

struct DosCall {
    platform::Registers in, out;
    uint8_t ah() const { return in.ah(); }
};

class DosLog {
public:
    explicit DosLog(platform::Machine& m) : machine_(m), dos_(m.vector(0x21)) { m.set_vector(0x21, hook_.address()); }
    ~DosLog() { machine_.set_vector(0x21, dos_); }
    DosLog(const DosLog&) = delete;
    DosLog& operator=(const DosLog&) = delete;

    std::vector<DosCall> calls;
    // Returns true when it has answered the call itself.
    std::function<bool(platform::Registers&)> fail;

    std::vector<uint8_t> functions() const {
        std::vector<uint8_t> f;
        for (const DosCall& c : calls) f.push_back(c.ah());
        return f;
    }
    std::vector<DosCall> of(uint8_t ah) const {
        std::vector<DosCall> f;
        for (const DosCall& c : calls) if (c.ah() == ah) f.push_back(c);
        return f;
    }

private:
    platform::Machine& machine_;
    platform::FarPtr dos_;
    platform::Machine::Code hook_ = machine_.install_code([this](platform::Registers& r) {
        calls.push_back({r, r});
        const size_t at = calls.size() - 1;
        if (!(fail && fail(r))) machine_.call(dos_, r);
        calls[at].out = r;
    });
};

}  // namespace melovra::test_support
