/*
 * Builds the new points by averaging groups or interpolating between neighbours, then rescales the
 * loop start to match.
 */
#include "import/sample_octaves.h"

#include <cmath>

namespace melovra {

TuneSample resampled_by_octaves(const TuneSample& sample, int8_t octaves) {
    TuneSample copy = sample;
    copy.loop_end.reset();
    copy.data.clear();
    const auto& d = sample.data;
    if (octaves > 0) {
        const size_t group = size_t{1} << octaves;
        // A last group that is not full is dropped: 5 points in groups of 2 give 2.
        for (size_t i = 0; i + group <= d.size(); i += group) {
            int sum = 0;
            for (size_t k = 0; k < group; ++k) sum += d[i + k];
            copy.data.push_back(static_cast<int8_t>(std::lround(double(sum) / double(group))));
        }
        if (sample.loop_start) copy.loop_start = static_cast<uint32_t>(*sample.loop_start / group);
    } else {
        // Zero octaves also comes here: times is 1 and each point is copied unchanged.
        const size_t times = size_t{1} << -octaves;
        for (size_t i = 0; i < d.size(); ++i) {
            // A loop goes on from its start: the point after the last is the loop's first.
            const int next = i + 1 < d.size() ? d[i + 1] : sample.loop_start ? d[*sample.loop_start] : d[i];
            for (size_t k = 0; k < times; ++k) {
                // With times 2, neighbours 0 and 10 give 0 and 5.
                copy.data.push_back(
                    static_cast<int8_t>(std::lround(d[i] + double(next - d[i]) * double(k) / double(times))));
            }
        }
        if (sample.loop_start) copy.loop_start = static_cast<uint32_t>(*sample.loop_start * times);
    }
    // A loop start among dropped points has nothing left to point at: 4 of 5 points, halved, is 2
    // in a copy of 2.
    if (copy.loop_start && *copy.loop_start >= copy.data.size()) copy.loop_start.reset();
    return copy;
}

}  // namespace melovra
