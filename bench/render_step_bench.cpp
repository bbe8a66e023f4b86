// render_step for 4, 8 and 32 channels, mono and stereo: output frames per
// second and times real time, every channel playing a looped sample with a
// new note every four rows (the sequencer's ticks included, as in the
// program). mix_channel on its own for instruction counts under callgrind.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_tune.h"
#include "output/sound_system.h"
#include "platform/machine.h"
#include "render/offline_render.h"

namespace {

using namespace melovra;

std::vector<uint8_t> every_channel_playing(uint16_t channels) {
    const uint16_t periods[] = {856, 428, 339, 285, 214, 170, 143, 113};
    TuneSpec tune = bench::one_pattern_tune(channels, 4, [&](uint16_t row, uint16_t c) {
        return Cell{.period = periods[(row / 4 + c) % 8], .sample = static_cast<uint8_t>(1 + c % 2)};
    });
    std::vector<int8_t> wave(8000);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>((i * 37) % 200 - 100);
    tune.samples[0] = TuneSample{.name = "long loop", .data = wave, .loop_start = 1000};
    tune.samples[1] = TuneSample{.name = "short loop", .data = std::vector<int8_t>(wave.begin(), wave.begin() + 600), .loop_start = 100};
    return write_tune(tune);
}

// A machine in playback; the half is reopened whenever it is full, as the
// block switch would, without letting virtual time run.
struct Playing {
    Playing(uint16_t channels, bool stereo)
        : tune(every_channel_playing(channels)),
          renderer(stereo ? platform::CardConfig::Model::sound_blaster_pro : platform::CardConfig::Model::sound_blaster, {},
                   tune_image(tune)),
          machine(renderer.machine()),
          sound(renderer.sound()) {}
    void render() {
        Mixer& mixer = sound.mixer;
        mixer.render_step();
        if (mixer.fill_pending == 0) {
            mixer.fill_position = 0;
            mixer.fill_pending = 1;
        }
    }
    std::vector<uint8_t> tune;
    OfflineRenderer renderer;
    platform::Machine& machine;
    SoundSystem& sound;
};

void render_step(benchmark::State& state) {
    Playing playing(static_cast<uint16_t>(state.range(0)), state.range(1) != 0);
    const Mixer& mixer = playing.sound.mixer;
    uint64_t frames = 0;
    for (auto _ : state) {
        const uint16_t before = mixer.fill_position;
        playing.render();
        frames += mixer.fill_position == 0 ? half_frames - before : mixer.fill_position - before;
    }
    const double rate = playing.sound.driver.output_rate;
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["x real time"] = benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}

BENCHMARK(render_step)->ArgNames({"channels", "stereo"})->ArgsProduct({{4, 8, 32}, {0, 1}});

// One moving channel, one call budget (398 frames) per iteration. A fixed
// iteration count lets callgrind's instruction total be divided exactly
// (see the README's performance section for the command).
void mix_channel(benchmark::State& state) {
    Playing playing(8, true);
    Mixer& mixer = playing.sound.mixer;
    ChannelRecord ch = playing.sound.sequencer.channel(0);
    constexpr uint16_t slice = 398;
    for (auto _ : state) {
        mixer.mix_channel(ch, mixer.accumulator_address(), 2, slice);
        benchmark::DoNotOptimize(playing.machine.memory.read8(mixer.accumulator_address()));
    }
    state.counters["channel-frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * slice, benchmark::Counter::kIsRate);
}

BENCHMARK(mix_channel)->Iterations(20000);

}  // namespace
