#pragma once
// Colours while a picture is being drawn: three doubles, 0..1 per channel,
// gamma-encoded as a monitor shows them unless a generator says otherwise.
#include <algorithm>
#include <cmath>

namespace art {

struct Rgb {
    double r = 0, g = 0, b = 0;

    constexpr Rgb& operator+=(Rgb o) { r += o.r; g += o.g; b += o.b; return *this; }
    constexpr Rgb& operator*=(double k) { r *= k; g *= k; b *= k; return *this; }
    friend constexpr Rgb operator+(Rgb a, Rgb o) { return a += o; }
    friend constexpr Rgb operator-(Rgb a, Rgb o) { return {a.r - o.r, a.g - o.g, a.b - o.b}; }
    friend constexpr Rgb operator*(Rgb a, double k) { return a *= k; }
    friend constexpr Rgb operator*(double k, Rgb a) { return a *= k; }
    friend constexpr Rgb operator*(Rgb a, Rgb o) { return {a.r * o.r, a.g * o.g, a.b * o.b}; }
};

// A colour written the way a paint program shows it: 0xRRGGBB.
constexpr Rgb hex(unsigned rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

constexpr double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
constexpr Rgb clamp01(Rgb c) { return {clamp01(c.r), clamp01(c.g), clamp01(c.b)}; }
constexpr double lerp(double a, double b, double t) { return a + (b - a) * t; }
constexpr Rgb mix(Rgb a, Rgb b, double t) { return a + (b - a) * t; }

constexpr double smoothstep(double edge0, double edge1, double v) {
    const double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// Perceived brightness (Rec. 601 weights), the order the palette is sorted in.
constexpr double luma(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// A colour ramp through evenly spaced stops, t in 0..1.
template <std::size_t N>
Rgb ramp(const Rgb (&stops)[N], double t) {
    const double x = clamp01(t) * (N - 1);
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(x), N - 2);
    return mix(stops[i], stops[i + 1], smoothstep(0, 1, x - static_cast<double>(i)));
}

// Light adds in linear intensity: the ray tracer works there and encodes at the end.
inline double to_linear(double v) { return std::pow(clamp01(v), 2.2); }
inline double from_linear(double v) { return std::pow(clamp01(v), 1 / 2.2); }
inline Rgb to_linear(Rgb c) { return {to_linear(c.r), to_linear(c.g), to_linear(c.b)}; }
inline Rgb from_linear(Rgb c) { return {from_linear(c.r), from_linear(c.g), from_linear(c.b)}; }

}  // namespace art
