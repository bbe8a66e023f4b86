// One video frame of the control loop's waits: the end of the retrace, then
// the next retrace start, polled at 3DAh once per microsecond of virtual time
// (about 14,000 reads a frame, most of them skipped by the machine as a
// polling loop's) with IRQ 1 masked and a key byte's
// request waiting, as on a still picture while a tune plays. At 70 frames a
// second, the time per frame divided by 14.27 ms is the share of one core the
// live host spends on these polls.
#include <benchmark/benchmark.h>

#include "pictures/pictures.h"
#include "platform/machine.h"

namespace {

using namespace melovra;

void BM_FrameOfRetraceWaits(benchmark::State& state) {
    platform::Machine machine;
    machine.vga.set_mode(0x13);
    machine.out8(0x21, static_cast<uint8_t>(machine.pic.master_mask() | 0x02));
    machine.keyboard.receive(0x39);  // Space: its request stays pending behind the mask
    Pictures pictures{machine, [] {}};
    for (auto _ : state) {
        pictures.wait_retrace_end();
        pictures.wait_retrace_start();
    }
    state.counters["virtual_frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameOfRetraceWaits)->Unit(benchmark::kMicrosecond);

}  // namespace
