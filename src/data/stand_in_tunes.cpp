#include "data/stand_in_tunes.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "data/file_name_table.h"
#include "music/tune_writer.h"

namespace melovra {

namespace {

// Periods of the octave from C (finetune 0); other octaves double or halve.
constexpr std::array<uint16_t, 12> octave = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};
constexpr uint16_t period_of(int semitone) {  // 0 = the C of `octave`
    const int octaves = semitone >= 0 ? semitone / 12 : -((11 - semitone) / 12);
    const uint16_t p = octave[static_cast<size_t>(semitone - 12 * octaves)];
    return static_cast<uint16_t>(octaves >= 0 ? p >> octaves : p << -octaves);
}
static_assert(period_of(0) == 428 && period_of(12) == 214 && period_of(-12) == 856 && period_of(-3) == 508);

constexpr std::array<int, 6> slot_roots = {0, 5, 7, 2, 9, 4};
constexpr std::array<uint8_t, 6> slot_tempos = {125, 140, 110, 132, 118, 150};
// A major and a minor chord; every slot plays its root's major then the
// relative minor, over and over.
constexpr std::array<int, 4> major_arpeggio = {0, 4, 7, 12};
constexpr std::array<int, 4> minor_arpeggio = {-3, 0, 4, 9};

constexpr uint8_t pulse_sample = 1, bass_sample = 2;

std::vector<int8_t> pulse_wave() {
    std::vector<int8_t> wave(64);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>(i < 20 ? 70 : -70);
    return wave;
}

std::vector<int8_t> plucked_bass() {
    std::vector<int8_t> wave(4000);
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i);
        wave[i] = static_cast<int8_t>(std::lround(110.0 * std::exp(-t / 900.0) * std::sin(t * 0.11)));
    }
    return wave;
}

// Every channel sounds, so that each side of the stereo output is centred:
// a silent channel adds 00h to the sum, not the middle of the range.
void write_pattern(TunePattern& pattern, int root, const std::array<int, 4>& chord) {
    const int base = root > 4 ? root - 12 : root;
    for (uint16_t row = 0; row < tune_layout::rows_per_pattern; row += 2) {
        const size_t step = row / 2;
        pattern.at(row, 0) = Cell{.period = period_of(base + chord[step % chord.size()]), .sample = pulse_sample};
        if (row % 8 == 0) pattern.at(row, 2) = Cell{.period = period_of(base + chord[(step / 4 + 1) % chord.size()]), .sample = pulse_sample};
        if (row % 16 == 0) pattern.at(row, 1) = Cell{.period = period_of(base - 12 + chord[0]), .sample = bass_sample};
        if (row % 16 == 8) pattern.at(row, 3) = Cell{.period = period_of(base - 12 + chord[2]), .sample = bass_sample};
    }
}

}  // namespace

std::vector<uint8_t> stand_in_tune(uint8_t slot) {
    if (slot >= tune_slots) throw std::out_of_range("stand-in tune slot");
    const int root = slot_roots[slot];
    TuneSpec spec;
    spec.title = "Stand-in tune " + std::to_string(slot + 1);
    spec.channels = 4;
    spec.orders = {0, 1};
    spec.samples[pulse_sample - 1] = TuneSample{.name = "pulse", .data = pulse_wave(), .loop_start = 0, .volume = 40};
    spec.samples[bass_sample - 1] = TuneSample{.name = "bass", .data = plucked_bass(), .loop_start = std::nullopt, .volume = 64};
    write_pattern(spec.add_pattern(), root, major_arpeggio);
    write_pattern(spec.add_pattern(), root, minor_arpeggio);
    Cell& tempo = spec.patterns[0].at(0, 3);
    tempo.effect = 'A';  // tempo
    tempo.param = slot_tempos[slot];
    return write_tune(spec);
}

}  // namespace melovra
