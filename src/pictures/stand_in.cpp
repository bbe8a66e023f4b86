/*
 * Computes four scenes pixel by pixel from formulas, with no stored image data or random state, so
 * a scene number gives the same picture on each call. stand_in_scene picks a painter, which
 * returns a colour in floating point for one position; to_rgb then adds grain and rounds to bytes.
 */
#include "pictures/stand_in.h"

#include <algorithm>
#include <cmath>

#include "pictures/picture_layout.h"

namespace melovra {

namespace {

constexpr int w = picture_layout::width, h = picture_layout::height;

struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
    // Lets callers pass factors outside 0..1, such as y / 110 in hills, which passes 1 below row
    // 110.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Film grain: a fixed hash of the position, -1..1.
double grain(int x, int y) {
    // Unsigned arithmetic, so the products wrap round in a defined way.
    uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return static_cast<double>(v & 0xFFFF) / 32767.5 - 1.0;
}

// The same noise goes to all three channels, up to 6 levels either way, so grain changes
// brightness more than hue. Clamping comes before the cast, which would otherwise wrap. The
// results span 0..255, not the 6-bit range quantise accepts.
Rgb to_rgb(Colour c, double noise) {
    const auto q = [&](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v + noise * 6.0, 0.0, 255.0))); };
    return {q(c.r), q(c.g), q(c.b)};
}

// 1 inside the disc, falling to 0 at `radius` over the last `softness` pixels: with radius 22 and
// softness 3, a distance of 20.5 gives 0.5.
double smooth_disc(double x, double y, double cx, double cy, double radius, double softness) {
    return std::clamp((radius - std::hypot(x - cx, y - cy)) / softness, 0.0, 1.0);
}

Colour sunset(double x, double y) {
    const double horizon = 120;
    if (y < horizon) {
        Colour sky = mix({40, 20, 90}, {250, 120, 60}, y / horizon);
        return mix(sky, {255, 230, 150}, smooth_disc(x, y, 200, 95, 22, 3));
    }
    const double depth = (y - horizon) / (h - horizon);
    const double wave = std::sin(x * 0.08 + depth * 40) * std::sin(y * 0.9) * (1 - depth);
    Colour sea = mix({120, 60, 70}, {20, 20, 60}, depth);
    // The reflection is centred under the sun at x = 200 and widens towards the viewer.
    const double glitter = std::exp(-std::pow((x - 200) / (18 + 60 * depth), 2)) * (0.5 + 0.5 * wave);
    return mix(sea, {255, 200, 120}, glitter);
}

Colour hills(double x, double y) {
    Colour c = mix({70, 130, 220}, {200, 225, 245}, y / 110);
    c = mix(c, {255, 255, 240}, smooth_disc(x, y, 60, 40, 16, 6));
    const Colour greens[3] = {{110, 150, 120}, {60, 130, 60}, {30, 90, 35}};
    // Painted from far to near, so each lower ridge covers the one behind. The lowest ridge stays
    // at or above row 175, which keeps h - ridge positive.
    for (int layer = 0; layer < 3; ++layer) {
        const double ridge =
            95 + 30 * layer + 14 * std::sin(x * (0.018 + 0.011 * layer) + layer * 2.1) + 6 * std::sin(x * 0.07 + layer);
        if (y > ridge) c = mix(greens[layer], {15, 40, 15}, (y - ridge) / (h - ridge) * 0.7);
    }
    return c;
}

Colour plasma(double x, double y) {
    const double v = std::sin(x * 0.045) + std::sin(y * 0.06 + x * 0.02) + std::sin(std::hypot(x - 160, y - 100) * 0.07);
    const double a = v * 1.1;
    // The phases lie a third of a turn apart, so the channels peak in turn.
    return {127.5 + 127.5 * std::sin(a), 127.5 + 127.5 * std::sin(a + 2.094), 127.5 + 127.5 * std::sin(a + 4.189)};
}

Colour night(double x, double y) {
    Colour c = mix({5, 5, 25}, {30, 40, 90}, y / h);
    c = mix(c, {230, 230, 210}, smooth_disc(x, y, 250, 50, 20, 2));
    c = mix(c, {80, 90, 130}, 0.35 * smooth_disc(x, y, 250, 50, 45, 30));
    // Scaled coordinates keep the stars from following the grain pattern; about one value in 400
    // passes the threshold.
    const double star = grain(static_cast<int>(x) * 7 + 3, static_cast<int>(y) * 13 + 5);
    if (star > 0.995 && y < 150) c = mix(c, {255, 255, 255}, 0.9);
    // Each 14-pixel block hashes to one of four roof lines: 165, 173, 181 or 189.
    const double town = 165 + 8 * std::floor(std::fmod(std::abs(std::sin(std::floor(x / 14) * 12.9898)) * 43758.5, 4));
    if (y > town) c = {10, 10, 18};
    return c;
}

}  // namespace

std::vector<Rgb> stand_in_scene(uint8_t scene) {
    Colour (*const scenes[stand_in_scenes])(double, double) = {sunset, hills, plasma, night};
    const auto paint = scenes[scene % stand_in_scenes];
    std::vector<Rgb> pixels;
    pixels.reserve(size_t{w} * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(to_rgb(paint(x, y), grain(x, y)));
    return pixels;
}

}  // namespace melovra
