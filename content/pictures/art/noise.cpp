#include "noise.h"

#include <cmath>

namespace art {

uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double hash01(int32_t x, int32_t y, uint32_t seed) {
    return (hash(x, y, seed) >> 8) * (1.0 / 16777216.0);
}

namespace {

// 256 unit gradients evenly round the circle; a corner's hash picks one.
struct Gradients {
    double x[256], y[256];
    Gradients() {
        for (int i = 0; i < 256; ++i) {
            x[i] = std::cos(i * 6.283185307179586 / 256);
            y[i] = std::sin(i * 6.283185307179586 / 256);
        }
    }
};
// Built on first use: generators fill tables of noise in their own static
// objects, which may be constructed before a static table of this file.
const Gradients& gradients() {
    static const Gradients table;
    return table;
}

// Dot product of the corner's pseudo-random unit gradient with the offset.
double corner(int32_t ix, int32_t iy, double dx, double dy, uint32_t seed) {
    const uint32_t g = hash(ix, iy, seed) >> 24;
    const Gradients& table = gradients();
    return table.x[g] * dx + table.y[g] * dy;
}

// Quintic fade: continuous second derivative, so shading from the noise's
// slope shows no creases along the lattice.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// The next octave's coordinates: twice as fine, turned by about 37 degrees
// and shifted, so the layers' lattices never line up.
void next_octave(double& x, double& y) {
    constexpr double c = 0.8, s = 0.6;
    const double nx = (c * x - s * y) * 2 + 17.3;
    y = (s * x + c * y) * 2 + 5.9;
    x = nx;
}

}  // namespace

double noise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const double dx = x - fx, dy = y - fy;
    const double n00 = corner(ix, iy, dx, dy, seed);
    const double n10 = corner(ix + 1, iy, dx - 1, dy, seed);
    const double n01 = corner(ix, iy + 1, dx, dy - 1, seed);
    const double n11 = corner(ix + 1, iy + 1, dx - 1, dy - 1, seed);
    const double u = fade(dx), v = fade(dy);
    const double top = n00 + (n10 - n00) * u, bottom = n01 + (n11 - n01) * u;
    return (top + (bottom - top) * v) * 1.41;
}

double fbm(double x, double y, uint32_t seed, int octaves, double gain) {
    double sum = 0, amplitude = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(x, y, seed + static_cast<uint32_t>(i) * 101u);
        norm += amplitude;
        amplitude *= gain;
        next_octave(x, y);
    }
    return sum / norm;
}

double ridged(double x, double y, uint32_t seed, int octaves) {
    double sum = 0, amplitude = 1, norm = 0, weight = 1;
    for (int i = 0; i < octaves; ++i) {
        double n = 1 - std::fabs(noise(x, y, seed + static_cast<uint32_t>(i) * 101u));
        n *= n * weight;
        // Finer crests grow mostly on the crests of the coarser ones.
        weight = n < 1 ? n : 1;
        sum += amplitude * n;
        norm += amplitude;
        amplitude *= 0.5;
        next_octave(x, y);
    }
    return sum / norm;
}

}  // namespace art
