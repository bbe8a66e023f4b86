#pragma once
// An instrument recipe: how the compiler synthesizes one signed 8-bit sample.
// Layers of oscillators, each with its own pitch, envelope and filter, are
// summed, shaped once more by the master section, saturated, and normalized
// to the peak asked for. Times are in seconds of the sample as it plays at its
// base note; frequencies in Hz.
#include <cstdint>
#include <optional>
#include <vector>

#include "compose/notes.h"

namespace melovra::compose {

enum class Wave { sine, square, saw, triangle, noise };

enum class FilterKind { none, lowpass, highpass, bandpass };

// Attack rises linearly; decay falls exponentially to the sustain level (to
// within 1% at the end of the decay time); release fades the last seconds of
// a sample that does not loop. A sampled note has no key-up: the release is
// the sample's own tail.
struct Envelope {
    double attack = 0, decay = 0, sustain = 1, release = 0;
};

// Two-pole state-variable filter. The cutoff glides exponentially from
// `cutoff` to `sweep_to` over `sweep_time` when a sweep is given.
struct Filter {
    FilterKind kind = FilterKind::none;
    double cutoff = 1000;
    double resonance = 0.707;  // Q
    std::optional<double> sweep_to;
    double sweep_time = 0;
};

// Amplitude and tone shaping, the same for a layer and for the master section.
struct Shaping {
    Envelope amp;
    Filter filter;
};

struct Layer {
    Wave wave = Wave::sine;
    double level = 1;
    // Pitch: a tonal layer sounds the note the sample is played at, moved by
    // `semitones` and `cents`; a layer with `hz` sounds that frequency at the
    // base note whatever the score's note (drums).
    double semitones = 0;
    double cents = 0;
    std::optional<double> hz;
    double pulse_width = 0.5;          // square: fraction of the cycle high
    double pwm_rate = 0, pwm_depth = 0;  // square: pulse-width sweep, Hz and fraction
    // Pitch envelope: starts `pitch_drop` semitones above (negative: below)
    // and reaches the layer's pitch (to within 1%) after `pitch_time`.
    double pitch_drop = 0, pitch_time = 0;
    double delay = 0;  // the layer starts this late
    Shaping shaping;
};

struct Recipe {
    uint8_t base_note = middle_note;  // the note at which the sample plays at its own rate
    double length = 0.5;
    std::optional<double> loop_start;  // the loop runs from here to the sample end
    double crossfade = 0;              // seconds of the loop's tail blended with what precedes the loop start
    uint8_t volume = 64;
    uint32_t seed = 1;  // noise
    double drive = 0;   // tanh saturation; 0 = clean
    double peak = 1;    // normalized peak, as a fraction of full scale
    std::vector<Layer> layers;
    Shaping master;
};

}  // namespace melovra::compose
