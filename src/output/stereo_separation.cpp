/*
 * Narrows interleaved stereo in place by blending each sample with its opposite side.
 */
#include "output/stereo_separation.h"

namespace melovra {

namespace {

// n / 200, to the nearest whole number, halves away from zero.
int rounded_two_hundredths(int n) { return n >= 0 ? (n + 100) / 200 : -((-n + 100) / 200); }

}  // namespace

void apply_stereo_separation(std::span<uint8_t> frames, int percent) {
    if (percent >= full_separation) return;
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        // Both sides are read before either is overwritten. At 50 %, offsets l = 100 and r = 0
        // become 75 and 25.
        const int l = frames[i] - 128, r = frames[i + 1] - 128;
        const int same = full_separation + percent, other = full_separation - percent;
        frames[i] = static_cast<uint8_t>(128 + rounded_two_hundredths(l * same + r * other));
        frames[i + 1] = static_cast<uint8_t>(128 + rounded_two_hundredths(r * same + l * other));
    }
}

}  // namespace melovra
