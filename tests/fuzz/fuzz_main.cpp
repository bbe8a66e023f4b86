// One libFuzzer binary per target; MELOVRA_FUZZ_TARGET names it.
#include <cstdlib>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const melovra::fuzz::Target* target = melovra::fuzz::find_target(MELOVRA_FUZZ_TARGET);
    if (!target) std::abort();
    target->entry({data, size});
    return 0;
}
