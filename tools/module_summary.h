#pragma once
// What importing a module carried over, on stderr: its shape, then the
// effects converted, approximated and dropped. Shared by import and play.
#include "import/mod_import.h"

namespace melovra::tools {

void print_import_summary(const ImportResult& result);

}  // namespace melovra::tools
