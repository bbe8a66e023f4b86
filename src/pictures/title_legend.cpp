#include "pictures/title_legend.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pictures/legend_font.h"
#include "pictures/picture_layout.h"

namespace melovra {

namespace {

// Layout in pixels. The panel spans the lower part of the screen; entry i of
// a column has its text's top at first_row + i * row_step.
constexpr int panel_left = 8, panel_top = 103, panel_right = 312, panel_bottom = 194;
constexpr int first_row = 111, row_step = 13;
constexpr int key_width = 21, key_height = 11;
struct Column {
    int key_x, text_x, text_limit;
};
constexpr Column tunes = {18, 45, 186};
constexpr Column pictures = {192, 219, 306};

// A colour written the way a paint program shows it: 0xRRGGBB.
constexpr LegendColour hex(unsigned rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

constexpr double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

constexpr LegendColour mix(LegendColour a, LegendColour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Where entry i goes: the tunes fill the left column, the pictures the top
// of the right one, and Esc sits at its foot, level with the last tune.
std::pair<Column, int> slot(size_t i) {
    if (i < 6) return {tunes, static_cast<int>(i)};
    if (i < 9) return {pictures, static_cast<int>(i) - 6};
    return {pictures, 5};
}

// Signed distance from pixel centre (x, y) to a rounded rectangle.
double box_distance(double x, double y, double left, double top, double right, double bottom, double radius) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double qx = std::fabs(x - cx) - ((right - left) / 2 - radius);
    const double qy = std::fabs(y - cy) - ((bottom - top) / 2 - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

void draw_panel(const LegendBlend& blend) {
    for (int y = panel_top - 2; y <= panel_bottom + 2; ++y)
        for (int x = panel_left - 2; x <= panel_right + 2; ++x) {
            const double d = box_distance(x + 0.5, y + 0.5, panel_left, panel_top, panel_right, panel_bottom, 6);
            const double inside = clamp01(0.5 - d);
            blend(x, y, hex(0x0B0620), 0.78 * inside);
            // A neon rim running from magenta on the left to cyan on the right.
            const double rim = clamp01(1 - std::fabs(d + 0.5));
            const double across = double(x - panel_left) / (panel_right - panel_left);
            blend(x, y, mix(hex(0xFF4FB0), hex(0x4FE8FF), across), 0.9 * rim);
        }
}

void draw_keycap(const LegendBlend& blend, const std::string& key, int x, int y) {
    const int top = y - 2;
    for (int py = top; py < top + key_height; ++py)
        for (int px = x; px < x + key_width; ++px) {
            const double d = box_distance(px + 0.5, py + 0.5, x, top, x + key_width, top + key_height, 2.5);
            const double t = double(py - top) / (key_height - 1);
            // Lit from above, with a darker lip along the bottom edge.
            const LegendColour face = py == top + key_height - 1 ? hex(0x5A4A86) : mix(hex(0xF4EEFF), hex(0xB4A6DA), t);
            blend(px, py, face, clamp01(0.5 - d));
        }
    const int text_x = x + (key_width - legend_font::text_width(key) + 1) / 2;
    legend_font::draw_text(key, text_x, y, [&](int px, int py) { blend(px, py, hex(0x1C1238), 1); });
}

void draw_label(const LegendBlend& blend, const std::string& text, int x, int y) {
    legend_font::draw_text(text, x + 1, y + 1, [&](int px, int py) { blend(px, py, hex(0x000000), 0.7); });
    legend_font::draw_text(text, x, y, [&](int px, int py) { blend(px, py, hex(0xF6F0FF), 1); });
}

}  // namespace

int legend_text_room(size_t index) {
    const Column column = slot(index).first;
    return column.text_limit - column.text_x;
}

int legend_text_width(std::string_view text) { return legend_font::text_width(text); }

void draw_legend(const LegendBlend& blend, std::span<const LegendEntry> entries) {
    draw_panel(blend);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto [column, row] = slot(i);
        const int y = first_row + row * row_step;
        draw_keycap(blend, entries[i].key, column.key_x, y);
        draw_label(blend, entries[i].text, column.text_x, y);
    }
}

std::vector<Rgb> with_legend(std::span<const Rgb> pixels, std::span<const LegendEntry> entries) {
    constexpr int width = picture_layout::width, height = picture_layout::height;
    if (pixels.size() != size_t{picture_layout::pixels_size})
        throw std::invalid_argument("the legend is drawn on a 320x200 picture");
    std::vector<LegendColour> canvas(pixels.size());
    std::transform(pixels.begin(), pixels.end(), canvas.begin(), [](Rgb c) {
        return LegendColour{c.r / 255.0, c.g / 255.0, c.b / 255.0};
    });
    draw_legend(
        [&](int x, int y, LegendColour colour, double alpha) {
            if (x < 0 || y < 0 || x >= width || y >= height) return;
            LegendColour& p = canvas[static_cast<size_t>(y * width + x)];
            p = mix(p, colour, clamp01(alpha));
        },
        entries);
    std::vector<Rgb> out(canvas.size());
    const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); };
    std::transform(canvas.begin(), canvas.end(), out.begin(), [&](LegendColour c) {
        return Rgb{byte(c.r), byte(c.g), byte(c.b)};
    });
    return out;
}

}  // namespace melovra
