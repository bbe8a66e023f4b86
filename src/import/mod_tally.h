#pragma once
// The import summary's counts, kept one cell (module effect or note) at a
// time under what the cell became.
#include <string>

#include "import/mod_import.h"

namespace melovra {

class Tally {
public:
    explicit Tally(ImportReport& report) : report_(report) {}
    void converted(const std::string& what) { ++report_.converted[what]; }
    void approximated(const std::string& what) { ++report_.approximated[what]; }
    void counted(const std::string& what, bool approximate) { approximate ? approximated(what) : converted(what); }
    void dropped(const std::string& what) { ++report_.dropped[what]; }

private:
    ImportReport& report_;
};

}  // namespace melovra
