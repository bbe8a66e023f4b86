#include "logo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace title {
namespace {

using art::Rgb;
using art::hex;

// Letters are designed on a grid 10 units high; strokes are this thick
// either side of their skeleton, which keeps them inside 0..10.
constexpr double kCap = 10;
constexpr double kStroke = 1.2;
constexpr double kGap = 1.0;     // between letters
constexpr double kSlant = 0.2;   // forward lean: units right per unit up
constexpr double kBevel = 0.5;   // width of the rounded edge

struct Stroke {
    enum class Kind { line, bowl, ring } kind;
    double a, b, c, d;  // line: from (a, b) to (c, d); bowl: centre (a, b), radius c,
                        // right half only; ring: centre (a, b), half size (c, d)
};

struct Letter {
    double width;
    std::vector<Stroke> strokes;
};

using K = Stroke::Kind;
constexpr double T = kStroke, B = kCap - kStroke;  // skeleton top and bottom

// Skeletons; x runs 0..width, the right-hand skeleton line at width - T.
const std::array<Letter, 7> kWord = {{
    {8.8, {{K::line, T, B, T, T}, {K::line, T, T, 4.4, 6.6}, {K::line, 4.4, 6.6, 8.8 - T, T}, {K::line, 8.8 - T, T, 8.8 - T, B}}},
    {6.6, {{K::line, T, T, 6.6 - T, T}, {K::line, T, T, T, B}, {K::line, T, B, 6.6 - T, B}, {K::line, T, 5.0, 5.7 - T, 5.0}}},
    {6.2, {{K::line, T, T, T, B}, {K::line, T, B, 6.2 - T, B}}},
    {8.8, {{K::ring, 4.4, 5.0, 4.4 - T, 5.0 - T}}},
    {8.8, {{K::line, T, T, 4.4, B}, {K::line, 4.4, B, 8.8 - T, T}}},
    {7.8, {{K::line, T, B, T, T}, {K::line, T, T, 4.5, T}, {K::bowl, 4.5, (T + 5.4) / 2, (5.4 - T) / 2, 0},
           {K::line, 4.5, 5.4, T, 5.4}, {K::line, 4.0, 5.4, 7.8 - T, B}}},
    {8.8, {{K::line, T, B, 4.4, T}, {K::line, 4.4, T, 8.8 - T, B}, {K::line, 2.65, 6.5, 6.15, 6.5}}},
}};

double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
    const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - dx * t, py - dy * t);
}

double stroke_distance(const Stroke& s, double x, double y) {
    switch (s.kind) {
    case K::line:
        return segment_distance(x, y, s.a, s.b, s.c, s.d);
    case K::bowl:
        if (x >= s.a) return std::fabs(std::hypot(x - s.a, y - s.b) - s.c);
        return std::min(std::hypot(x - s.a, y - (s.b - s.c)), std::hypot(x - s.a, y - (s.b + s.c)));
    case K::ring: {
        // Outline of a rounded rectangle whose corners are nearly round.
        const double corner = std::min(s.c, s.d) * 0.92;
        const double qx = std::fabs(x - s.a) - (s.c - corner), qy = std::fabs(y - s.b) - (s.d - corner);
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return std::fabs(outside + std::min(std::max(qx, qy), 0.0) - corner);
    }
    }
    return 1e9;
}

double word_width() {
    double w = -kGap;
    for (const Letter& l : kWord) w += l.width + kGap;
    return w;
}

// Distance in grid units from grid point (u, v) to the nearest letter's edge.
double word_distance(double u, double v) {
    u -= kSlant * (kCap - v);
    double best = 1e9, left = 0;
    for (const Letter& l : kWord) {
        if (u > left - 3 && u < left + l.width + 3)
            for (const Stroke& s : l.strokes) best = std::min(best, stroke_distance(s, u - left, v));
        left += l.width + kGap;
    }
    return best - kStroke;
}

// What chrome mirrors: sky overhead fading to white at its horizon, a dark
// line, then the warm ground. t runs 0 (top of the letters) to 1.
Rgb chrome(double t) {
    static const Rgb sky[] = {hex(0x10205C), hex(0x2E5CC0), hex(0x7FB8F0), hex(0xE8F6FF)};
    static const Rgb ground[] = {hex(0x2A0E2E), hex(0x7A2456), hex(0xE05A7A), hex(0xFFB870), hex(0xFFE6B0)};
    constexpr double kHorizonLine = 0.56;
    if (t < kHorizonLine) return art::ramp(sky, t / kHorizonLine);
    return art::ramp(ground, (t - kHorizonLine) / (1 - kHorizonLine));
}

}  // namespace

double logo_width(double height) { return (word_width() + kSlant * kCap) * height / kCap; }

double logo_distance(const LogoPlace& place, double x, double y) {
    const double unit = place.height / kCap;
    return word_distance((x - place.left) / unit, (y - place.top) / unit) * unit;
}

std::optional<Rgb> logo_at(const LogoPlace& place, double x, double y) {
    const double unit = place.height / kCap;
    const double u = (x - place.left) / unit, v = (y - place.top) / unit;
    const double d = word_distance(u, v);
    if (d >= 0) return std::nullopt;

    // The face is flat; across the bevel the surface turns outwards, with
    // the outward direction taken from the distance field's slope.
    constexpr double e = 0.02;
    double gx = (word_distance(u + e, v) - word_distance(u - e, v)) / (2 * e);
    double gy = (word_distance(u, v + e) - word_distance(u, v - e)) / (2 * e);
    const double g = std::max(std::hypot(gx, gy), 1e-9);
    gx /= g;
    gy /= g;
    const double tilt = std::clamp(1 + d / kBevel, 0.0, 1.0);
    const double lean = std::sin(tilt * 1.3);
    const double nx = gx * lean, ny = gy * lean, nz = std::cos(tilt * 1.3);

    Rgb c = chrome(v / kCap + 0.45 * ny - 0.08 * nx);
    // A highlight from a light above and to the left of the viewer.
    const double hx = -0.32, hy = -0.42, hz = 0.85;
    const double shine = std::pow(std::max(nx * hx + ny * hy + nz * hz, 0.0) / std::sqrt(hx * hx + hy * hy + hz * hz), 30);
    c += Rgb{1, 1, 1} * (0.9 * shine * tilt);
    // The bevel's lower side turns away from the light.
    c *= 1 - 0.35 * std::max(ny, 0.0) * tilt;
    return art::clamp01(c);
}

}  // namespace title
