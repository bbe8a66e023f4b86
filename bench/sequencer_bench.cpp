// run_tick for 4, 8 and 32 channels: ticks per second with a note start and
// a per-tick effect on every channel of every row at speed 1, the heaviest
// load a tune can give the sequencer.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_tune.h"
#include "output/prime_sequencer.h"
#include "output/sound_system.h"
#include "platform/machine.h"
#include "render/offline_render.h"

namespace {

using namespace melovra;

std::vector<uint8_t> busy_tune(uint16_t channels) {
    const uint8_t effects[] = {'U', 'D', 'V', 'L', 'G'};
    TuneSpec tune = bench::one_pattern_tune(channels, 1, [&](uint16_t row, uint16_t c) {
        return Cell{.period = static_cast<uint16_t>(300 + 7 * c), .sample = 1, .effect = effects[(row + c) % 5], .param = 0x35};
    });
    TunePattern& p = tune.patterns[0];
    p.at(0, 0).effect = 'A';
    p.at(0, 0).param = 1;
    tune.samples[0] = TuneSample{.name = "loop", .data = std::vector<int8_t>(2000, 5), .loop_start = 500};
    return write_tune(tune);
}

void run_tick(benchmark::State& state) {
    const auto channels = static_cast<uint16_t>(state.range(0));
    const std::vector<uint8_t> bytes = busy_tune(channels);
    platform::Machine machine(platform::MachineConfig{.drive = {}, .card = std::nullopt});
    SoundSystem sound(machine);
    place_tune_image(sound, bytes);
    sound.driver.output_rate = 22727;
    prime_sequencer(sound);
    for (auto _ : state) run_unmixed_tick(sound);
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(run_tick)->Arg(4)->Arg(8)->Arg(32);

}  // namespace
