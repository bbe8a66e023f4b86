#pragma once
// Tunes built in code for the output tests.
#include <cmath>
#include <cstdint>
#include <vector>

#include "music/tune_writer.h"
#include "support/tune_fixture.h"

namespace melovra::test {

// A tune that keeps every channel busy: a looping square-ish wave and a
// decaying non-looping one (and an unused third sample), notes on every channel every few rows at
// changing pitches, a volume slide and a tempo change, two patterns over
// three order positions.
inline std::vector<uint8_t> busy_tune(uint16_t channels = 4) {
    TuneSpec tune = test_support::blank_tune("busy", channels, {0, 1, 0});
    std::vector<int8_t> wave(2000);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>((i / 16) % 2 ? 90 : -90);
    std::vector<int8_t> pluck(6000);
    for (size_t i = 0; i < pluck.size(); ++i) {
        pluck[i] = static_cast<int8_t>(100.0 * std::exp(-double(i) / 1500.0) * std::sin(double(i) * 0.2));
    }
    tune.samples[0] = TuneSample{.name = "wave", .data = wave, .loop_start = 0, .volume = 48};
    tune.samples[1] = TuneSample{.name = "pluck", .data = pluck, .loop_start = std::nullopt, .volume = 64};
    // Never played: an ended pluck rests on this sample's first byte instead
    // of on the channel records after the image, so the stream does not
    // depend on where the render calls begin.
    tune.samples[2] = TuneSample{.name = "tail", .data = std::vector<int8_t>(16, 0), .loop_start = std::nullopt, .volume = 0};
    const uint16_t periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int p = 0; p < 2; ++p) {
        TunePattern& pattern = tune.patterns[p];
        for (uint16_t row = 0; row < 64; row += 2) {
            for (uint16_t c = 0; c < channels; ++c) {
                if ((row / 2 + c) % 3 != 0) continue;
                Cell& cell = pattern.at(row, c);
                cell.period = periods[(row / 2 + c * 3 + p) % 8];
                cell.sample = static_cast<uint8_t>(1 + (c + row / 4) % 2);
            }
        }
        pattern.at(8, 0).effect = 'L';
        pattern.at(8, 0).param = 0xFE;
        if (p == 1) {
            pattern.at(0, channels - 1).effect = 'A';
            pattern.at(0, channels - 1).param = 150;
        }
    }
    return write_tune(tune);
}

// A tune that never sounds: every output byte is 00h.
inline std::vector<uint8_t> silent_tune(uint16_t channels = 4) { return write_tune(test_support::blank_tune("silent", channels, {0})); }

}  // namespace melovra::test
