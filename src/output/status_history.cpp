// Placeholder so the sequencer links: the output issue fills these in (the
// snapshot per tick and half switch, and the query of what is audible).
#include "output/status_history.h"

namespace melovra {

void StatusHistory::record_status_snapshot() {}

void StatusHistory::query_audible_status() {}

}  // namespace melovra
