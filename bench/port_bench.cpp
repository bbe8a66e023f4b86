// The cost of one port access on the virtual PC: the program's polling loops
// (retrace waits, DSP status) spend the host's time here.
#include <benchmark/benchmark.h>

#include "platform/machine.h"

namespace {

void BM_RetraceStatusRead(benchmark::State& state) {
    melovra::platform::Machine machine;
    machine.vga.set_mode(0x13);
    for (auto _ : state) benchmark::DoNotOptimize(machine.in8(0x3DA));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RetraceStatusRead);

}  // namespace
