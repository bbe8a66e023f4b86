#pragma once
// Reads a score (the format is described in content/tunes/README.md):
//
//   title "Tiny"
//   channels 4
//   instrument 1 "Bass"
//     layer saw semi -12 lowpass 900 amp 0 0.4 0.3 0.05
//   end
//   pattern verse
//   00 | C-1 01 C30 | --- .. ... | --- .. ... | --- .. ...
//   04 | G-1 01 ... | --- .. ... | --- .. ... | --- .. ...
//   end
//   order verse verse*2
//
// Throws ScoreError naming the file, line and column of the first fault.
#include <string>
#include <string_view>

#include "compose/score.h"

namespace melovra::compose {

Score parse_score(std::string_view text, const std::string& file);

}  // namespace melovra::compose
