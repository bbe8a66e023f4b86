#pragma once
// The largest input of each kind the tools read, far above any real one: a
// module of 31 128 KiB samples and 128 patterns of 32 channels takes under
// 5 MiB, a tune must fit the machine's 16 MiB of memory, a score is text.
#include <cstdint>

#include "files/input_file.h"

namespace melovra::files {

inline constexpr InputKind module_input{"a module", uint64_t{64} << 20};
inline constexpr InputKind tune_input{"a tune", uint64_t{16} << 20};
inline constexpr InputKind score_input{"a score", uint64_t{16} << 20};
inline constexpr InputKind executable_input{"an executable", uint64_t{512} << 20};

}  // namespace melovra::files
