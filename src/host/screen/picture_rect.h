#pragma once
// Where the 4:3 picture goes in a window: a whole multiple of 320×240 when
// the window has room for one (the 200 lines of the VGA picture stretched by
// 1.2, as a 4:3 monitor shows them), centred, the rest left as border.
namespace melovra::host {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    constexpr bool operator==(const Rect&) const = default;
};

Rect picture_rect(int window_w, int window_h);

}  // namespace melovra::host
