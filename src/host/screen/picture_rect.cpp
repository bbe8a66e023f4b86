/*
 * Sizes the picture in whole units, or by the tighter side in a small window, then centres it:
 * 700×500 gives k = 2 and {30, 10, 640, 480}.
 */
#include "host/screen/picture_rect.h"

#include <algorithm>

namespace melovra::host {

Rect picture_rect(int window_w, int window_h) {
    constexpr int unit_w = 320, unit_h = 240;
    const int k = std::min(window_w / unit_w, window_h / unit_h);
    int w = unit_w * k, h = unit_h * k;
    if (k < 1) {
        // Smaller than one unit: the largest 4:3 that fits.
        if (window_w * 3 <= window_h * 4) w = window_w, h = window_w * 3 / 4;
        else h = window_h, w = window_h * 4 / 3;
    }
    return {(window_w - w) / 2, (window_h - h) / 2, w, h};
}

}  // namespace melovra::host
