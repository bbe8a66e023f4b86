#include "compose/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace melovra::compose {

namespace {

// ln(100): an exponential segment that has come to within 1% of its goal.
constexpr double to_one_percent = 4.605170185988091;
// Bytes per cycle of a tonal layer at its base note.
constexpr double bytes_per_cycle = 32;
// A loop is made a multiple of this many bytes: a whole number of cycles of
// every tonal layer from two octaves down to three octaves up, so that a loop
// of periodic material wraps seamlessly without any crossfade.
constexpr long loop_cycle_bytes = 128;
// Fade at the very start (and at the end of a sample that does not loop), so
// the sample begins on 0 and never ends on a step.
constexpr double declick_seconds = 0.0005;

// xorshift32: the same noise on every machine for the same seed.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed == 0 ? 0x6D2B79F5u : seed) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// Band-limited step correction (polyBLEP) for a discontinuity at phase 0.
double blep(double phase, double dt) {
    if (phase < dt) {
        const double x = phase / dt;
        return x + x - x * x - 1.0;
    }
    if (phase > 1.0 - dt) {
        const double x = (phase - 1.0) / dt;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

double wrap(double phase) { return phase - std::floor(phase); }

struct Oscillator {
    const Layer& layer;
    Noise noise;
    double phase = 0;

    double next(double dt, double t) {
        switch (layer.wave) {
            case Wave::sine: return advance(std::sin(2 * std::numbers::pi * phase), dt);
            case Wave::triangle: return advance(1.0 - 4.0 * std::abs(phase - 0.5), dt);
            case Wave::saw: return advance(2.0 * phase - 1.0 - blep(phase, dt), dt);
            case Wave::square: {
                const double pw = std::clamp(layer.pulse_width + layer.pwm_depth * std::sin(2 * std::numbers::pi * layer.pwm_rate * t), 0.02, 0.98);
                // The high part is +1, the low part -1; removing the mean 2pw - 1
                // keeps a narrow pulse centred on 0.
                const double naive = phase < pw ? 1.0 : -1.0;
                return advance(naive + blep(phase, dt) - blep(wrap(phase - pw), dt) - (2 * pw - 1), dt);
            }
            case Wave::noise: return noise.next();
        }
        return 0;
    }

    double advance(double value, double dt) {
        phase = wrap(phase + dt);
        return value;
    }
};

// Topology-preserving two-pole state-variable filter: stays stable while the
// cutoff moves from sample to sample.
struct StateVariableFilter {
    double ic1 = 0, ic2 = 0;

    double process(const Filter& f, double x, double cutoff, double rate) {
        const double g = std::tan(std::numbers::pi * std::clamp(cutoff, 10.0, 0.49 * rate) / rate);
        const double k = 1.0 / f.resonance;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        switch (f.kind) {
            case FilterKind::lowpass: return v2;
            case FilterKind::bandpass: return v1;
            case FilterKind::highpass: return x - k * v1 - v2;
            case FilterKind::none: break;
        }
        return x;
    }
};

double cutoff_at(const Filter& f, double t) {
    if (!f.sweep_to) return f.cutoff;
    return f.cutoff * std::pow(*f.sweep_to / f.cutoff, std::min(t / f.sweep_time, 1.0));
}

double envelope_at(const Envelope& e, double t, double length, bool loops) {
    double v = e.sustain;
    if (t < e.attack) {
        v = t / e.attack;
    } else if (e.decay > 0) {
        v = e.sustain + (1.0 - e.sustain) * std::exp(-to_one_percent * (t - e.attack) / e.decay);
    }
    if (!loops && e.release > 0 && length - t < e.release) {
        const double left = std::max(length - t, 0.0) / e.release;
        v *= left * left;
    }
    return v;
}

// Filter, then envelope: the tone of a note darkens and fades at once.
void shape(const Shaping& s, std::span<double> signal, double rate, bool loops) {
    StateVariableFilter filter;
    const double length = static_cast<double>(signal.size()) / rate;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        if (s.filter.kind != FilterKind::none) signal[i] = filter.process(s.filter, signal[i], cutoff_at(s.filter, t), rate);
        signal[i] *= envelope_at(s.amp, t, length, loops);
    }
}

void add_layer(const Layer& layer, uint32_t seed, double rate, bool loops, std::vector<double>& mix) {
    const size_t start = std::min(mix.size(), static_cast<size_t>(std::lround(layer.delay * rate)));
    std::vector<double> voice(mix.size() - start);
    const double base_hz = layer.hz ? *layer.hz : rate / bytes_per_cycle * std::exp2((layer.semitones + layer.cents / 100.0) / 12.0);
    Oscillator osc{layer, Noise(seed)};
    for (size_t i = 0; i < voice.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double bend = layer.pitch_time > 0 ? layer.pitch_drop * std::exp(-to_one_percent * t / layer.pitch_time) : 0.0;
        const double dt = base_hz * std::exp2(bend / 12.0) / rate;
        // A partial above half the sample rate cannot be represented: it would
        // fold back as a false tone.
        voice[i] = dt < 0.5 ? osc.next(dt, t) : 0.0;
    }
    shape(layer.shaping, voice, rate, loops);
    for (size_t i = 0; i < voice.size(); ++i) mix[start + i] += layer.level * voice[i];
}

// The loop's last `fade` bytes are blended towards the bytes just before the
// loop start, so that the byte played after the loop end follows on smoothly.
void blend_loop_tail(std::vector<double>& mix, size_t loop, size_t fade) {
    const size_t n = mix.size();
    fade = std::min({fade, loop, n - loop});
    for (size_t i = 0; i < fade; ++i) {
        const double w = static_cast<double>(i + 1) / static_cast<double>(fade + 1);
        mix[n - fade + i] = (1.0 - w) * mix[n - fade + i] + w * mix[loop - fade + i];
    }
}

void declick(std::vector<double>& mix, double rate, std::optional<uint32_t> loop) {
    const size_t fade = static_cast<size_t>(std::ceil(declick_seconds * rate));
    const size_t in = std::min({fade, mix.size(), loop ? static_cast<size_t>(*loop) : mix.size()});
    for (size_t i = 0; i < in; ++i) mix[i] *= static_cast<double>(i) / static_cast<double>(in);
    if (loop) return;
    const size_t out = std::min(fade, mix.size());
    for (size_t i = 0; i < out; ++i) mix[mix.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

std::vector<int8_t> quantize(const std::vector<double>& mix, double peak) {
    double largest = 0;
    for (double v : mix) largest = std::max(largest, std::abs(v));
    const double scale = largest > 0 ? peak * 127.0 / largest : 0.0;
    std::vector<int8_t> out(mix.size());
    std::transform(mix.begin(), mix.end(), out.begin(),
                   [scale](double v) { return static_cast<int8_t>(std::clamp<long>(std::lround(v * scale), -128, 127)); });
    return out;
}

}  // namespace

uint32_t sample_rate(const Recipe& recipe) { return playback_rate(note_period(recipe.base_note)); }

uint32_t sample_length(const Recipe& recipe) {
    return static_cast<uint32_t>(std::max(1L, std::lround(recipe.length * sample_rate(recipe))));
}

std::optional<uint32_t> loop_offset(const Recipe& recipe) {
    if (!recipe.loop_start) return std::nullopt;
    const auto length = static_cast<long>(sample_length(recipe));
    const long asked = std::lround(*recipe.loop_start * sample_rate(recipe));
    // Moved later, to where the rest of the sample is a whole number of loop
    // cycles long.
    const long whole = (length - std::min(asked, length)) / loop_cycle_bytes * loop_cycle_bytes;
    return static_cast<uint32_t>(std::max(0L, length - std::max(whole, loop_cycle_bytes)));
}

SynthSample synthesize(const Recipe& recipe) {
    const double rate = sample_rate(recipe);
    const std::optional<uint32_t> loop = loop_offset(recipe);
    std::vector<double> mix(sample_length(recipe), 0.0);
    for (size_t i = 0; i < recipe.layers.size(); ++i) {
        // Each layer has noise of its own, so two noise layers do not cancel.
        add_layer(recipe.layers[i], recipe.seed * 0x9E3779B9u + static_cast<uint32_t>(i), rate, loop.has_value(), mix);
    }
    shape(recipe.master, mix, rate, loop.has_value());
    if (recipe.drive > 0) {
        const double norm = std::tanh(recipe.drive);
        for (double& v : mix) v = std::tanh(recipe.drive * v) / norm;
    }
    if (loop) blend_loop_tail(mix, *loop, static_cast<size_t>(std::lround(recipe.crossfade * rate)));
    declick(mix, rate, loop);
    SynthSample sample{quantize(mix, recipe.peak), loop, std::nullopt};
    if (loop) {
        sample.loop_end = static_cast<uint32_t>(sample.data.size());
        sample.data.push_back(sample.data[*loop]);
    }
    return sample;
}

}  // namespace melovra::compose
