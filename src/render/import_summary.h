#pragma once
// What importing a module carried over, on stderr: its shape, then the
// effects converted, approximated and dropped, for every tool that imports one.
#include "import/mod_import.h"

namespace melovra {

void print_import_summary(const ImportResult& result);

}  // namespace melovra
